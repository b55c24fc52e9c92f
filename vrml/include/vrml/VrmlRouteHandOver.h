#pragma once
// VrmlRouteHandOver: the routes and name a VrmlNode hands to the node that stands in for it
// in strict VRML output, and how a writer takes them back.

#include <Inventor/lists/SoFieldList.h>
#include <vrml/VrmlExport.h>

#include <vector>

class SoField;
class SoNode;

/*!
  Strict VRML output writes a VrmlNode as the standard VRML node its
  strictVrmlReplacement() hands out (a KdTextGraph as its VRML Text). Handing it out is the
  node's half of the contract: the replacement takes the node's name, and the node moves
  the routes of each field that the replacement has too onto the replacement's field of the
  same name (moveRoutes), so that routes written for the replacement are the node's. The
  move lasts: afterwards those routes run into or out of the replacement only.

  The writer's half, for a writer that leaves the scene as it was: it notes the routes of
  every field of the node before it asks for the replacement (the constructor) and puts
  them back after (putBack): each noted route that the node lost runs again into or out of
  the node's own field and no longer the replacement's, and a replacement that bears the
  node's name goes back to having none. The writer then finds every route on the node
  itself and writes it for whatever node it writes in the node's place.
*/
class VRML_EXPORT VrmlRouteHandOver {
public:
  /// The node's half: re-targets every VRML route into or out of `from` so that it runs
  /// into or out of `to` instead, re-adding each with VrmlRoute::add(..., flag). Incoming
  /// routes move first; each loop runs over the routes as they were listed before it. The
  /// node's wiring is never listed as a route, so it stays.
  static void moveRoutes(SoField *from, SoField *to, int flag);

  /// Notes the routes into and out of each field of `node`, before its replacement is
  /// asked for.
  explicit VrmlRouteHandOver(SoNode *node);

  /// Takes back what handing out `replacement` (not the node itself) moved: the noted
  /// routes the node lost, from the replacement's fields of the same names, and the node's
  /// name. Routes the node kept, and other routes of the replacement, stay as they are.
  void putBack(SoNode *replacement);

private:
  struct Ends {
    SoField *field;
    SoFieldList in, out;
  };
  SoNode *node;
  std::vector<Ends> noted;
};
