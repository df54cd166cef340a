#pragma once

// The building-block tests, one class per concern, run by one executable.

int runRowTests(int argc, char** argv);
int runCardTests(int argc, char** argv);
int runEmptyStateTests(int argc, char** argv);
int runEditorTests(int argc, char** argv);
int runGalleryTests(int argc, char** argv);
