#pragma once
// VrmlNode: the base of every node of the VRML node library and of VRML nodes built on it.

#include <Inventor/nodes/SoNode.h>
#include <vrml/VrmlExport.h>
#include <vrml/VrmlSubNode.h>

class SoField;
class SoPath;
class VrmlCountAction;

/*!
  A VRML 2.0 node in a Coin scene graph. It carries Coin's VRML2 node type, so that it is
  written as a VRML node, and answers the questions the VRML side of the library asks of
  its nodes: the kind of each field, which field connections are VRML routes, and which
  standard VRML node stands in for it in strict VRML output.
*/
class VRML_EXPORT VrmlNode : public SoNode {
  typedef SoNode inherited;
  VRML_NODE_ABSTRACT_HEADER(VrmlNode);

public:
  static void initClass(void);

  /// Field kinds returned by getFieldType().
  enum FieldKind {
    PLAIN_FIELD = 0,  ///< a field, eventIn or eventOut without stored value
    EXPOSED_FIELD = 1 ///< an exposedField: routes lead into and out of it
  };

  /// Counting traversal; by default the node's children, if any, are traversed.
  virtual void count(VrmlCountAction *action);
  /// The VRML kind of one of the node's fields; by default taken from Coin's field type.
  virtual int getFieldType(const SoField *field);
  /// Whether the connection from -> to is a VRML route (TRUE) or the node's internal
  /// wiring (FALSE). By default every connection is a route.
  virtual SbBool isVrmlRoute(const SoField *from, const SoField *to) const;
  /// A standard VRML node that stands for this one in strict VRML output; NULL for none.
  virtual SoNode *strictVrmlReplacement(void);
  /// What strict VRML output writes for a node that draws something other than its
  /// replacement. NULL (the default): the node draws its replacement, if it has one.
  /// Otherwise the graph it draws: the writer converts that graph as it converts the rest
  /// of the scene or, where `asTriangles` is set TRUE, writes the triangles the returned
  /// node generates in a callback traversal, in the node's own space. Asking changes
  /// nothing in the scene.
  virtual SoNode *strictVrmlDrawing(SbBool &asTriangles);

  /// Writes the node as a VRML node (Coin does so for the VRML2 node type). Like
  /// readInstance, it only forwards to SoNode today; it stays so that subclasses in other
  /// libraries bind their inherited:: calls to this library, which may then change what
  /// every VRML node does on reading and writing without their being rebuilt.
  virtual void write(SoWriteAction *action) override;
  /// A field by name, as SoNode finds it; also "field.heldField", a field of the node held
  /// in one of the node's VrmlSFNode fields (IS references inside that node, in a PROTO
  /// body, are resolved through it).
  virtual SoField *getField(const SbName &name) const override;

  // Defaults the library's interface names for its users; no code of the library calls them.
  virtual void notifyContainerOnly(void);
  virtual void adjustPathForTransparency(SoPath *path);
  virtual SbBool isValidChildOfGroup(void) const;
  virtual SbBool shouldRenderBeforeOtherChildren(void) const;
  virtual SbBool isSpatial(void) const;
  virtual SbBool shouldCopyFieldConnection(const SoField *field) const;
  virtual SbBool isOkayToAdd(const SoNode *child) const;

  /// Kid-type bits: what kinds of child the node is ("geometry", "appearance", ...). Named by
  /// the library's interface for its users; no code of the library reads them.
  uint32_t getKidType(void) const { return kidType; }
  SbBool hasKidType(uint32_t bits) const { return (bits & kidType) != 0; }

protected:
  VrmlNode(void);
  virtual ~VrmlNode();

  virtual SbBool readInstance(SoInput *in, unsigned short flags) override;

private:
  uint32_t kidType;
};
