#pragma once

// Replacing a file in one step: the bytes go to a temporary beside it that is renamed over it,
// so a crash or a full disk leaves the old file whole. Safe to call from a worker.

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path`, making the missing folders; "" or the error text, which names the
// path ("Cannot write <path>: <reason>").
QString writeFileAtomically(const QString& path, const QByteArray& bytes);

// A replace killed between naming its temporary and renaming it leaves "<path>.XXXXXX" beside
// `path`. Removes those once a minute old: a replace still in progress (another instance's)
// takes milliseconds and keeps its file.
void removeStaleTemporaries(const QString& path);
