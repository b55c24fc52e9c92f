#pragma once
// StrictReport: what a conversion tells its writer about the parts of the scene it could
// not write.

#include <string>
#include <vector>

class SbName;
class SoFieldContainer;
class SoNode;

namespace strictvrml {

/// The writer's two lists (VrmlStrictWriter::getLeftOut(), getLostRoutes()), filled in
/// the words the writer documents.
class StrictReport {
public:
  StrictReport(std::vector<std::string> &leftOut, std::vector<std::string> &lostRoutes)
      : leftOut(leftOut), lostRoutes(lostRoutes)
  {
  }

  /// A node that is left out: its type and, if named, its name.
  void leftOutNode(const SoNode *node);
  /// A route that cannot be written: "ROUTE From.field TO To.field: why".
  void lostRoute(const SoFieldContainer *from, const SbName &fromField, const SoNode *to,
                 const SbName &toField, const char *why);

private:
  std::vector<std::string> &leftOut;
  std::vector<std::string> &lostRoutes;
};

} // namespace strictvrml
