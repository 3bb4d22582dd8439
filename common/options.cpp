// SPDX-License-Identifier: MIT
#include "common/options.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

namespace corvane::common {

// std::exit does not return, so callers carry on without a return of their own. The prefix is the
// application name, which must be set before this is called to appear.
void usage(const QString& what) {
  std::cerr << QCoreApplication::applicationName().toLocal8Bit().constData() << ": "
            << what.toLocal8Bit().constData() << std::endl;
  std::exit(2);
}

void parseOptions(QCommandLineParser& parser, const QCommandLineOption& required) {
  // parse() only reports an error, where process() would print and exit by itself; this way a bad
  // option ends through usage() with status 2.
  if (!parser.parse(QCoreApplication::arguments())) usage(parser.errorText());
  // Help comes before the checks below, so --help works without the required option.
  if (parser.isSet("help")) parser.showHelp(0);
  if (!parser.positionalArguments().isEmpty())
    usage("unexpected argument " + parser.positionalArguments().first());
  if (!parser.isSet(required))
    usage(QString("--%1 %2 is required").arg(required.names().first(), required.valueName()));
}

// Only brackets or a single colon separate a port. Text with two or more colons and no brackets,
// such as "::1", stays whole as the host.
std::optional<HostPort> splitHostPort(const QString& text) {
  HostPort out{text, {}};
  if (text.startsWith('[')) {
    const qsizetype close = text.indexOf(']');
    // After the bracket comes either the end or a colon. In "[::1]:1883" close is 4, so the host
    // is the 3 characters from 1 and the port starts at 6; "[::1]1883" is refused.
    if (close < 0 || (close + 1 < text.size() && text[close + 1] != ':')) return std::nullopt;
    out.host = text.mid(1, close - 1);
    if (close + 1 < text.size()) out.port = text.mid(close + 2);
  } else if (text.count(':') == 1) {
    const qsizetype colon = text.indexOf(':');
    out.host = text.left(colon);
    out.port = text.mid(colon + 1);
  }
  if (out.host.isEmpty()) return std::nullopt;
  // "host:" names a port, an empty one, which its check refuses: not the default port.
  if (out.port.isNull() && text.endsWith(':')) out.port = QStringLiteral("");
  return out;
}

std::optional<quint16> portNumber(const QString& text, quint16 least) {
  // Digits only: no sign, no spaces, no other base.
  if (text.isEmpty() || text.size() > 5 ||
      !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  bool ok = false;
  // At most five digits reach this line, so the largest value is 99999, which cannot overflow; the
  // range check then refuses 65536 and above.
  const uint n = text.toUInt(&ok);
  if (!ok || n < least || n > 65535) return std::nullopt;
  return static_cast<quint16>(n);
}

bool isLoopback(const QString& host) {
  if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
  QHostAddress address;
  // setAddress() accepts only a literal address and looks up no names, so any other host name
  // counts as not loopback.
  return address.setAddress(host) && address.isLoopback();
}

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
// Entries are copied straight from the attribute's bytes, so the order and widths of the fields
// must stay as they are: 2 + 2 + 4 = 8 bytes without padding.
struct AclEntry {
  uint16_t tag;
  uint16_t perm;
  uint32_t id;
};

// Who else than the file's owner and this process's own user may use the open file, said for
// a person; nothing when no one. systemd's credentials on tmpfs are the owner's and carry a
// read entry for the service's user, which shows as group bits in the mode: the ACL decides.
std::optional<QString> openToOthers(int fd, const struct stat& st) {
  // Room for the 4-byte version and 64 entries, 516 bytes. A longer list makes fgetxattr fail with
  // ERANGE, which the next check turns into a refusal.
  unsigned char buffer[4 + 64 * sizeof(AclEntry)];
  const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", buffer, sizeof buffer);
  if (size < 0 && errno != ENODATA && errno != ENOTSUP)
    return QString("its access list cannot be read (%1)").arg(std::strerror(errno));
  // Without an access list the mode alone decides: 0400 passes, while 0440 is reported as "mode
  // 440".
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
  // The mask is found before any entry is judged, because it limits named users and groups and the
  // owning group. With no mask entry, 07 limits nothing.
  uint16_t mask = 07;
  for (const AclEntry& e : entries)
    if (e.tag == kMask) mask = e.perm;
  for (const AclEntry& e : entries) {
    // The mask does not apply to everyone else's entry. A named user with read (4) under a mask of
    // 0 gets 0 and does not count as let in.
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

std::optional<QByteArray> readSecretFile(const QString& path, qint64 most, QString* why) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  struct stat st {};
  // Mode and access list are taken from the open descriptor, not the path, so they belong to the
  // very file that is read below even if the path is replaced meanwhile.
  if (::fstat(f.handle(), &st) != 0) {
    *why = "cannot read " + path;
    return std::nullopt;
  }
  if (const auto others = openToOthers(f.handle(), st)) {
    *why = QString("%1 is open to others (%2): chmod 600 it").arg(path, *others);
    return std::nullopt;
  }
  QByteArray bytes = f.read(most);
  // Exactly `most` bytes are accepted; bytes left after them mean the file is larger, and it is
  // refused, not cut short.
  if (!f.atEnd()) {
    *why = path + " is too large";
    return std::nullopt;
  }
  return bytes;
}

QUrl remoteWebSocketUrl(const QString& address) {
  QUrl url(address.trimmed(), QUrl::StrictMode);
  if (url.port() < 0) url.setPort(kRemotePort);
  if (url.path().isEmpty() || url.path() == QLatin1String("/")) url.setPath(QStringLiteral("/ws"));
  return url;
}

QString authorityFileProblem(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("%1: cannot read it (%2)").arg(path, file.errorString());
  // fromDevice() gives an empty list both for an empty file and for one without a readable PEM
  // certificate, so both get the same reason.
  if (QSslCertificate::fromDevice(&file, QSsl::Pem).isEmpty())
    return QStringLiteral("%1 holds no PEM certificate (-----BEGIN CERTIFICATE-----)").arg(path);
  return {};
}

}  // namespace corvane::common
