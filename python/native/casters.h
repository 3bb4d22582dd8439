// SPDX-License-Identifier: MIT
#pragma once
// How Qt's values cross into Python and back. The receiver's texts are bytes shown as the
// characters U+0000..U+00FF, so a QString goes to str through UTF-8 with no loss; a QVariant
// becomes the Python value of its type, an invalid one None.

#include <pybind11/pybind11.h>

#include <QString>
#include <QVariant>

namespace pybind11::detail {
template <>
struct type_caster<QString> {
  PYBIND11_TYPE_CASTER(QString, const_name("str"));
  bool load(handle src, bool) {
    if (!src || !PyUnicode_Check(src.ptr())) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(src.ptr(), &size);
    if (!utf8) {
      PyErr_Clear();
      return false;
    }
    value = QString::fromUtf8(utf8, size);
    return true;
  }
  static handle cast(const QString& s, return_value_policy, handle) {
    QByteArray utf8 = s.toUtf8();
    return PyUnicode_DecodeUTF8(utf8.constData(), utf8.size(), "surrogatepass");
  }
};
}  // namespace pybind11::detail

namespace corvane::python {

// Python's view of a Qt value, for event parameters and late-bound results.
pybind11::object fromQVariant(const QVariant& v);
// A Python argument of a late-bound call: int, float, bool, str, None or a list of them.
QVariant toQVariant(const pybind11::handle& o);

}  // namespace corvane::python
