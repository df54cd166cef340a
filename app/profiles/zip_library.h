#pragma once

// libzip, opened when the first archive is written or read rather than at start-up: with the
// cryptography library it brings along it costs about 1.6 MB of resident memory and a sixth
// of the program's start-up symbol look-ups, for a backup made now and then.

#include <zip.h>

// clang-format off
#define VELMORA_ZIP_FUNCTIONS(X) \
  X(zip_close) \
  X(zip_discard) \
  X(zip_error_fini) \
  X(zip_error_init) \
  X(zip_error_strerror) \
  X(zip_fclose) \
  X(zip_file_add) \
  X(zip_file_get_external_attributes) \
  X(zip_file_set_external_attributes) \
  X(zip_file_set_mtime) \
  X(zip_file_strerror) \
  X(zip_fopen_index) \
  X(zip_fread) \
  X(zip_get_name) \
  X(zip_get_num_entries) \
  X(zip_open_from_source) \
  X(zip_set_file_compression) \
  X(zip_source_buffer) \
  X(zip_source_buffer_create) \
  X(zip_source_close) \
  X(zip_source_free) \
  X(zip_source_keep) \
  X(zip_source_open) \
  X(zip_source_read) \
  X(zip_source_seek) \
  X(zip_source_tell) \
  X(zip_stat_index) \
  X(zip_stat_init) \
  X(zip_strerror)
// clang-format on

struct ZipLibrary {
#define VELMORA_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
  VELMORA_ZIP_FUNCTIONS(VELMORA_ZIP_MEMBER)
#undef VELMORA_ZIP_MEMBER
};

// The library's functions, opened on first use; throws ArchiveError when it cannot be opened.
const ZipLibrary& zipLibrary();
