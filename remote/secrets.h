// SPDX-License-Identifier: MIT
#pragma once
// What the remote reads to be trusted: the token clients must present, and the TLS
// certificate and key. Each is checked as it is read, so that a weak or mismatched one stops
// the remote at its start with a clear word instead of failing every client later.

#include <QByteArray>
#include <QSslConfiguration>
#include <QString>
#include <optional>

namespace corvane::remote {

// A shorter token could be guessed.
inline constexpr qsizetype kShortestToken = 16;

// The first line of a file of secrets (as common::readSecretFile reads one, at most 64 KiB), its
// surrounding spaces removed. Refused, with why, when it holds no token, one that is too short
// or one character over and over.
std::optional<QByteArray> readToken(const QString& path, QString* why);

// The server's TLS settings for this certificate chain and key (PEM): TLS 1.2 with forward
// secret AEAD suites only, or TLS 1.3. Refused, with why, when the key does not belong to the
// certificate or needs a passphrase.
std::optional<QSslConfiguration> serverTls(const QByteArray& certPem, const QByteArray& keyPem,
                                           QString* why);

}  // namespace corvane::remote
