#pragma once
// WTIVHOST_API marks what libwtivhost.so exports: the library is built with hidden symbols,
// so only the calls declared in these headers are reachable from a host.

#define WTIVHOST_API __attribute__((visibility("default")))
