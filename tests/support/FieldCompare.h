#pragma once
// Field-by-field comparison of two field containers in tests.

#include <string>
#include <vector>

class SoFieldContainer;

namespace wtivtest {
/// The names of the container's fields, in field-list order.
std::vector<std::string> fieldNames(const SoFieldContainer *fc);
/// The value of one field as Coin writes it ("" when there is no such field).
std::string fieldValue(const SoFieldContainer *fc, const char *name);
/// Empty when both containers have the same fields with the same written values; otherwise
/// a line per difference, naming the field.
std::string fieldDifferences(const SoFieldContainer *a, const SoFieldContainer *b);
} // namespace wtivtest
