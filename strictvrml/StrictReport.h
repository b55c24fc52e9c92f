#pragma once
// StrictReport: what a conversion tells its writer about the parts of the scene it could
// not write.

#include <string>
#include <vector>

class SbName;
class SoFieldContainer;
class SoNode;

namespace strictvrml {

/// The writer's three lists (VrmlStrictWriter::getLeftOut(), getApproximated(),
/// getLostRoutes()), filled in the words the writer documents.
class StrictReport {
public:
  StrictReport(std::vector<std::string> &leftOut, std::vector<std::string> &approximated,
               std::vector<std::string> &lostRoutes)
      : leftOut(leftOut), approximated_(approximated), lostRoutes(lostRoutes)
  {
  }

  /// A node that is left out: its type and, if named, its name.
  void leftOutNode(const SoNode *node);
  /// The same, followed by why in parentheses.
  void leftOutNode(const SoNode *node, const char *why);
  /// A node written as something that shows nearly what it shows: its type, its name if it
  /// has one, and `how`.
  void approximated(const SoNode *node, const char *how);
  /// A route that cannot be written: "ROUTE From.field TO To.field: why".
  void lostRoute(const SoFieldContainer *from, const SbName &fromField, const SoNode *to,
                 const SbName &toField, const char *why);

private:
  std::vector<std::string> &leftOut;
  std::vector<std::string> &approximated_;
  std::vector<std::string> &lostRoutes;
};

} // namespace strictvrml
