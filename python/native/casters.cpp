// SPDX-License-Identifier: MIT
#include "python/native/casters.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <climits>

namespace py = pybind11;

namespace corvane::python {

// Converts by the stored type's id in one direction and by Python type tests in the other, calling
// itself for the items of containers so that nested lists keep their shape. Both directions touch
// Python objects, so the caller holds the GIL. Going out, a type without a case becomes its text,
// or None if it has no text form; coming in, it raises TypeError.
py::object fromQVariant(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return py::none();
  switch (v.typeId()) {
    case QMetaType::Bool:
      return py::bool_(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
      return py::int_(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return py::float_(v.toDouble());
    case QMetaType::QString:
      return py::cast(v.toString());
    case QMetaType::QByteArray:
      return py::bytes(v.toByteArray().toStdString());
    case QMetaType::QStringList: {
      py::list out;
      for (const QString& s : v.toStringList()) out.append(py::cast(s));
      return out;
    }
    case QMetaType::QVariantList: {
      py::list out;
      for (const QVariant& item : v.toList()) out.append(fromQVariant(item));
      return out;
    }
    case QMetaType::QVariantMap: {
      py::dict out;
      const QVariantMap map = v.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        out[py::cast(it.key())] = fromQVariant(it.value());
      return out;
    }
    default:
      if (v.canConvert<QString>()) return py::cast(v.toString());
      return py::none();
  }
}

QVariant toQVariant(const py::handle& o) {
  if (o.is_none()) return QVariant::fromValue(nullptr);
  // Python's bool is a subclass of int, so this test must come before the int one; otherwise True
  // would reach Qt as the integer 1.
  if (py::isinstance<py::bool_>(o)) return QVariant(o.cast<bool>());
  if (py::isinstance<py::int_>(o)) {
    // The control's integers are 32 bits wide; a wider one is a bad argument, not a wrap.
    const long long n = PyLong_AsLongLong(o.ptr());
    // 2147483648 fits a long long but fails the INT_MAX test; 2**70 does not fit at all, so the
    // call returns -1 with OverflowError set. That is why the error state is tested too, and
    // cleared before ValueError replaces it.
    if (PyErr_Occurred() || n < INT_MIN || n > INT_MAX) {
      PyErr_Clear();
      throw py::value_error("an integer argument is outside -2147483648..2147483647");
    }
    return QVariant(static_cast<int>(n));
  }
  if (py::isinstance<py::float_>(o)) return QVariant(o.cast<double>());
  if (py::isinstance<py::str>(o)) return QVariant(o.cast<QString>());
  if (py::isinstance<py::list>(o) || py::isinstance<py::tuple>(o)) {
    QVariantList items;
    for (const auto& item : o) items.push_back(toQVariant(item));
    return items;
  }
  throw py::type_error("an argument is an int, float, bool, str, None or a list of them");
}

}  // namespace corvane::python
