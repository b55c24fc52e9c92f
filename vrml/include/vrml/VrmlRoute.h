#pragma once
// VrmlRoute: the VRML routes of a scene, over Coin's field connections.

#include <Inventor/SbBasic.h>
#include <vrml/VrmlExport.h>

class SoField;
class SoFieldList;

/*!
  VRML routes are Coin field connections: a ROUTE line read from a file becomes one, and a
  connection into a field of a VRML node is written as a ROUTE line. A connection that a
  VrmlNode at either end calls its internal wiring (VrmlNode::isVrmlRoute() answers FALSE)
  is not a route: it is never listed, and remove() is not meant for it.
*/
class VRML_EXPORT VrmlRoute {
public:
  /// Appends to `list` the source field of every route into `field`.
  static void getIncoming(const SoField *field, SoFieldList &list);
  /// Appends to `list` the destination field of every route out of `field`.
  static void getOutgoing(const SoField *field, SoFieldList &list);

  /// Makes the route from -> to as a ROUTE line read from a file does: fan-in (other
  /// connections into `to` stay), no immediate notification when `from` is an eventOut,
  /// nothing when the route exists already or the two field types cannot be converted.
  /// `flag` is taken for the callers of the VRML node library; every route fans in, so
  /// its value (1 by convention) changes nothing.
  static void add(SoField *from, SoField *to, int flag);
  /// Deletes the route from -> to; any other connection into `to` stays.
  static void remove(SoField *from, SoField *to);

  /// Whether the connection from -> to is internal wiring of a VrmlNode at either end.
  static SbBool isWiring(const SoField *from, const SoField *to);
  /// Whether `to` is connected from `from`, as a route or as wiring.
  static SbBool isConnected(const SoField *from, const SoField *to);

private:
  VrmlRoute() = delete;
};
