// SPDX-License-Identifier: MIT
// The devices this computer offers: the serial devices present, each with its by-id link and
// its holder, and a local corvane-remote's socket that answers.
#include "qt/device_info.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSerialPortInfo>
#include <QSharedData>
#include <algorithm>
#include <cstring>

#include "comm/device_holders.h"
#include "qt/receiver.h"

namespace corvane {

class DeviceInfoData : public QSharedData {
 public:
  QString path, byIdPath, description, holderProgram;
  qint64 holderPid = 0;
  bool shared = false, inUse = false;

  static DeviceInfo make(DeviceInfoData* data) { return DeviceInfo(data); }
};

DeviceInfo::DeviceInfo() = default;
DeviceInfo::DeviceInfo(DeviceInfoData* data) : d(data) {}
DeviceInfo::DeviceInfo(const DeviceInfo& other) = default;
DeviceInfo::DeviceInfo(DeviceInfo&& other) noexcept = default;
DeviceInfo::~DeviceInfo() = default;
DeviceInfo& DeviceInfo::operator=(const DeviceInfo& other) = default;
DeviceInfo& DeviceInfo::operator=(DeviceInfo&& other) noexcept = default;

bool DeviceInfo::isNull() const {
  return !d;
}
QString DeviceInfo::device() const {
  if (!d) return {};
  if (d->shared) return QStringLiteral("unix:") + d->path;
  return d->byIdPath.isEmpty() ? d->path : d->byIdPath;
}
QString DeviceInfo::path() const {
  return d ? d->path : QString();
}
QString DeviceInfo::byIdPath() const {
  return d ? d->byIdPath : QString();
}
QString DeviceInfo::description() const {
  return d ? d->description : QString();
}
bool DeviceInfo::isShared() const {
  return d && d->shared;
}
bool DeviceInfo::isInUse() const {
  return d && d->inUse;
}
qint64 DeviceInfo::holderPid() const {
  return d ? d->holderPid : 0;
}
QString DeviceInfo::holderProgram() const {
  return d ? d->holderProgram : QString();
}

namespace {

// Where the list looks. A test names a staged folder in CORVANE_TESTING_DEVICE_ROOT, with
// dev/tty* and dev/serial/by-id/ for the serial devices and run/corvane/remote.sock for a
// shared one; the machine's own devices are then left out.
struct Roots {
  bool system = true;
  QString dev = QStringLiteral("/dev");
  QString byId = QStringLiteral("/dev/serial/by-id");
  QStringList sockets;
};

Roots roots() {
  Roots r;
  const QString staged = qEnvironmentVariable("CORVANE_TESTING_DEVICE_ROOT");
  if (!staged.isEmpty()) {
    r.system = false;
    r.dev = staged + QStringLiteral("/dev");
    r.byId = r.dev + QStringLiteral("/serial/by-id");
    r.sockets << staged + QStringLiteral("/run/corvane/remote.sock");
  } else {
    // The socket unit's, and one a listener's own corvane-remote may serve.
    r.sockets << QStringLiteral("/run/corvane/remote.sock");
  }
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty()) r.sockets << runtime + QStringLiteral("/corvane/remote.sock");
  r.sockets.removeDuplicates();
  return r;
}

// Whether a stream socket at `path` takes a connection now: a file left by a daemon that
// ended does not.
bool answers(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  sockaddr_un address{};
  if (name.size() >= qsizetype(sizeof address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const bool ok = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
  ::close(fd);
  return ok;
}

// Who holds the device: its flock() holder, else another process that has it open (a serial
// terminal in the kernel's exclusive mode).
void findHolder(DeviceInfoData& data) {
  struct stat node {};
  if (::stat(QFile::encodeName(data.path).constData(), &node) != 0) return;
  pid_t holder = comm::flockHolder(node);
  if (holder == 0) {
    const comm::Openers others = comm::otherOpeners(node);
    if (!others.pids.empty()) holder = others.pids.front();
  }
  if (holder == 0) return;
  data.inUse = true;
  data.holderPid = holder;
  data.holderProgram = QString::fromLocal8Bit(comm::processName(holder).c_str());
}

}  // namespace

QList<DeviceInfo> Receiver::availableDevices() {
  const Roots where = roots();
  // Each device once, by its canonical path, with what is known of it.
  QMap<QString, DeviceInfoData*> found;
  auto add = [&](const QString& path, const QString& description) -> DeviceInfoData* {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) return nullptr;
    DeviceInfoData*& data = found[canonical];
    if (!data) {
      data = new DeviceInfoData;
      data->path = where.system ? canonical : path;
    }
    if (data->description.isEmpty()) data->description = description;
    return data;
  };
  if (where.system) {
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
      add(port.systemLocation(),
          port.description().isEmpty() ? port.manufacturer() : port.description());
  } else {
    const QDir dev(where.dev);
    for (const QFileInfo& entry :
         dev.entryInfoList({QStringLiteral("tty*")}, QDir::System | QDir::Files, QDir::Name))
      add(entry.absoluteFilePath(), {});
  }
  const QDir byId(where.byId);
  for (const QFileInfo& link :
       byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
    if (DeviceInfoData* data = add(link.absoluteFilePath(), {}))
      if (data->byIdPath.isEmpty()) data->byIdPath = link.absoluteFilePath();

  QList<DeviceInfo> list;
  for (DeviceInfoData* data : std::as_const(found)) {
    findHolder(*data);
    list << DeviceInfoData::make(data);
  }
  for (const QString& socket : where.sockets) {
    if (!answers(socket)) continue;
    auto* data = new DeviceInfoData;
    data->path = socket;
    data->shared = true;
    data->description = tr("shared on this computer by corvane-remote");
    list << DeviceInfoData::make(data);
  }
  return list;
}

}  // namespace corvane
