// SPDX-License-Identifier: MIT
#include "remote/secrets.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <memory>

#include "common/options.h"

namespace corvane::remote {

// Reads the token and builds the TLS settings, refusing input that fails its checks. The two
// functions are independent but report alike: a refusal returns nullopt and puts the reason in
// *why, so `why` must point to a string. serverTls parses the PEM data with OpenSSL to check that
// key and certificate match, and with Qt to fill the configuration it returns.
std::optional<QByteArray> readToken(const QString& path, QString* why) {
  const auto read = common::readSecretFile(path, 64 * 1024, why);
  if (!read) return std::nullopt;
  const QByteArray& bytes = *read;
  const qsizetype newline = bytes.indexOf('\n');
  // Trimming also drops the carriage return of a CRLF line ending. A blank first line counts as no
  // token, whatever follows it.
  const QByteArray token = (newline < 0 ? bytes : bytes.left(newline)).trimmed();
  if (token.isEmpty()) {
    *why = path + " holds no token";
    return std::nullopt;
  }
  if (token.size() < kShortestToken) {
    *why = QString("the token in %1 has %2 bytes, fewer than %3: it could be guessed")
               .arg(path)
               .arg(token.size())
               .arg(kShortestToken);
    return std::nullopt;
  }
  // front() needs the check for emptiness above. Sixteen times "a" counts 16 of 16 and is refused;
  // one differing character makes it 15 and passes.
  if (token.count(token.front()) == token.size()) {
    *why = QString("the token in %1 is one character over and over: it could be guessed").arg(path);
    return std::nullopt;
  }
  return token;
}

namespace {

struct Freer {
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(X509* x) const { X509_free(x); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

// Refuses to ask for a passphrase: the remote runs unattended.
int noPassphrase(char*, int, int, void*) {
  // A failure here makes OpenSSL return no key, which serverTls then reports. Without a callback
  // OpenSSL would prompt on the terminal.
  return -1;
}

}  // namespace

std::optional<QSslConfiguration> serverTls(const QByteArray& certPem, const QByteArray& keyPem,
                                           QString* why) {
  const QList<QSslCertificate> chain = QSslCertificate::fromData(certPem, QSsl::Pem);
  if (chain.isEmpty()) {
    *why = "no PEM certificate";
    return std::nullopt;
  }
  // The BIO reads certPem's memory without copying it, so the array must outlive it.
  std::unique_ptr<BIO, Freer> certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
  // Reads the first certificate only, so the server's own must come before the rest of the chain.
  std::unique_ptr<X509, Freer> cert(PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<BIO, Freer> keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
  std::unique_ptr<EVP_PKEY, Freer> key(
      PEM_read_bio_PrivateKey(keyBio.get(), nullptr, noPassphrase, nullptr));
  if (!key) {
    *why = keyPem.contains("ENCRYPTED")
               ? QString("the private key needs a passphrase; give it one without")
               : QString("no PEM private key");
    return std::nullopt;
  }
  if (!cert || X509_check_private_key(cert.get(), key.get()) != 1) {
    *why = "the private key does not belong to the certificate";
    return std::nullopt;
  }
  const QSsl::KeyAlgorithm algorithm =
      EVP_PKEY_base_id(key.get()) == EVP_PKEY_EC ? QSsl::Ec : QSsl::Rsa;
  const QSslKey qtKey(keyPem, algorithm, QSsl::Pem);
  if (qtKey.isNull()) {
    *why = "the private key is of a kind TLS here cannot use (RSA or EC only)";
    return std::nullopt;
  }
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(qtKey);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  // Forward secret key exchange and authenticated encryption only; TLS 1.3's suites are all so.
  QList<QSslCipher> ciphers;
  for (const QSslCipher& c : QSslConfiguration::supportedCiphers()) {
    const bool tls13 = c.protocol() == QSsl::TlsV1_3;
    const bool forwardSecret =
        c.keyExchangeMethod().startsWith("ECDH") || c.keyExchangeMethod().startsWith("DH");
    const bool aead = c.name().contains("GCM") || c.name().contains("CHACHA20");
    // ECDHE-RSA-AES128-GCM-SHA256 stays; AES128-GCM-SHA256 goes for its plain RSA key exchange,
    // and ECDHE-RSA-AES128-SHA256 because it is not AEAD. TLS 1.3 suites skip the tests since
    // their names and fields do not state a key exchange.
    if (tls13 || (c.protocol() == QSsl::TlsV1_2 && forwardSecret && aead)) ciphers << c;
  }
  tls.setCiphers(ciphers);
  return tls;
}

}  // namespace corvane::remote
