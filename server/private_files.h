#pragma once

#include <QString>

namespace mnemara::server {

// The data folder holds live sign-in codes, token hashes and every user's cards: only the
// account the server runs as may read it, whatever umask the caller had. The executable
// also sets its umask so that SQLite's logs and the speech program's files are created
// private; these helpers cover what exists already and the in-process server of tests.

// Creates `path` when missing and sets it to 0700; throws std::runtime_error on failure.
void makePrivateFolder(const QString &path);

// Sets an existing file to 0600 (nothing when it does not exist); throws on failure.
void makePrivateFile(const QString &path);

// Creates `path` empty with mode 0600 when missing, then as makePrivateFile.
void createPrivateFile(const QString &path);

// The umask the server process runs under: nothing for group or others.
void restrictProcessUmask();

} // namespace mnemara::server
