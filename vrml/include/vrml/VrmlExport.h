#pragma once
// VRML_EXPORT: what libvrml.so offers its users.

/*!
  The library is built with hidden symbols (-fvisibility=hidden): a class or function is
  seen outside libvrml.so only when its declaration carries VRML_EXPORT. A marked class
  exports all of its members, its virtual table and its type information, so that Coin's
  type system, dynamic_cast and derived classes in other libraries work across the
  library's boundary.
*/
#if defined(__GNUC__) || defined(__clang__)
#define VRML_EXPORT __attribute__((visibility("default")))
#else
#define VRML_EXPORT
#endif
