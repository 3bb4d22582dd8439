// SPDX-License-Identifier: MIT
#pragma once
// Marks what a shared library of Corvane shows to its hosts. The libraries are built with
// every other symbol hidden, so anything a host calls or derives from carries this mark.

#define CORVANE_EXPORT __attribute__((visibility("default")))
