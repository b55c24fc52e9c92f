#pragma once
// WTIV_EXPORT: what libwtivnodes.so offers its users.

/*!
  The library is built with hidden symbols (-fvisibility=hidden): a class, function or
  constant is seen outside libwtivnodes.so only when its declaration carries WTIV_EXPORT.
  The four node classes, their string constants and the scene search are marked; the
  classes each room keeps beside its sources (the layout's measuring actions, the text
  graph's linear profile) are not, and stay inside the library. A marked class exports
  all of its members, its virtual table and its type information, so that Coin's type
  system, dynamic_cast and subclasses in a host work across the library's boundary.
*/
#if defined(__GNUC__) || defined(__clang__)
#define WTIV_EXPORT __attribute__((visibility("default")))
#else
#define WTIV_EXPORT
#endif
