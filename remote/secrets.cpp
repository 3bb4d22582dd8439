// SPDX-License-Identifier: MIT
#include "remote/secrets.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QFile>
#include <QSslCertificate>
#include <QSslCipher>
#include <QSslKey>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace corvane::remote {

namespace {

// POSIX access ACLs as Linux keeps them in an extended attribute.
constexpr uint32_t kAclVersion = 2;
enum AclTag : uint16_t {
  kUserObj = 0x01,
  kUser = 0x02,
  kGroupObj = 0x04,
  kGroup = 0x08,
  kMask = 0x10,
  kOther = 0x20
};
struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

// Who else than the file's owner and this process's own user may use the open file, said for
// a person; nothing when no one. systemd's credentials on tmpfs are the owner's and carry a
// read entry for the service's user, which shows as group bits in the mode: the ACL decides.
std::optional<QString> openToOthers(int fd, const struct stat& st) {
  unsigned char buffer[4 + 64 * sizeof(AclEntry)];
  const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", buffer, sizeof buffer);
  if (size < 0 && errno != ENODATA && errno != ENOTSUP)
    return QString("its access list cannot be read (%1)").arg(std::strerror(errno));
  if (size < 0) {
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return std::nullopt;
    return QString("mode %1").arg(st.st_mode & 0777, 3, 8, QChar('0'));
  }
  uint32_t version = 0;
  std::memcpy(&version, buffer, 4);
  if (size < 4 || version != kAclVersion || (size - 4) % sizeof(AclEntry) != 0)
    return QString("an access list of a kind not known here");
  std::vector<AclEntry> entries(static_cast<size_t>(size - 4) / sizeof(AclEntry));
  std::memcpy(entries.data(), buffer + 4, entries.size() * sizeof(AclEntry));
  uint16_t mask = 07;
  for (const AclEntry& e : entries)
    if (e.tag == kMask) mask = e.perm;
  for (const AclEntry& e : entries) {
    const uint16_t effective = e.tag == kOther ? e.perm : (e.perm & mask);
    if (e.tag == kUserObj || e.tag == kMask || effective == 0) continue;
    if (e.tag == kUser && (e.id == ::geteuid() || e.id == st.st_uid)) continue;
    if (e.tag == kUser) return QString("its access list lets user %1 in").arg(e.id);
    if (e.tag == kGroup) return QString("its access list lets group %1 in").arg(e.id);
    if (e.tag == kGroupObj) return QString("its access list lets its group in");
    return QString("its access list lets everyone in");
  }
  return std::nullopt;
}

}  // namespace

std::optional<QByteArray> readSecret(const QString& path, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(f.handle(), &st) != 0) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  if (const auto others = openToOthers(f.handle(), st)) {
    *why = QString("%1 is open to others (%2): chmod 600 it").arg(path, *others);
    return std::nullopt;
  }
  QByteArray bytes = f.read(64 * 1024);
  if (!f.atEnd()) {
    *why = path + " is too large";
    return std::nullopt;
  }
  return bytes;
}

std::optional<QByteArray> readToken(const QString& path, QString* why) {
  const auto read = readSecret(path, why);
  if (!read) return std::nullopt;
  const QByteArray& bytes = *read;
  const qsizetype newline = bytes.indexOf('\n');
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
  std::unique_ptr<BIO, Freer> certBio(BIO_new_mem_buf(certPem.constData(), int(certPem.size())));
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
    if (tls13 || (c.protocol() == QSsl::TlsV1_2 && forwardSecret && aead)) ciphers << c;
  }
  tls.setCiphers(ciphers);
  return tls;
}

}  // namespace corvane::remote
