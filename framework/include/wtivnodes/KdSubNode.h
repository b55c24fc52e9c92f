#pragma once
// The registration pattern shared by the library's node classes.
//
// Every class keeps its own statics: classTypeId, fieldData (made by the first constructor
// as a copy of the parent's list, never freed), parentFieldData (set by initClass),
// firstInstance (TRUE until a second instance is being constructed) and, where initClass is
// guarded, initialized. The first instance registers the field names; every instance sets
// every default. Coin's own SO_NODE_* macros cannot serve: their initClass asserts on a
// second call and they keep createInstance private. The type statics and accessors are the
// VRML node library's (vrml/VrmlSubNode.h); this layer adds firstInstance, the initClass
// guard and the field declaration that names fields once.

#include <vrml/VrmlSubNode.h>

/// Class declaration part: public type and field-list access, private statics.
#define KD_NODE_HEADER(_class_)                                                                    \
  VRML_NODE_HEADER(_class_);                                                                       \
                                                                                                   \
public:                                                                                            \
  static void initClass(void);                                                                     \
                                                                                                   \
private:                                                                                           \
  static SbBool firstInstance

/// For classes whose initClass runs its steps once only.
#define KD_NODE_GUARD_HEADER()                                                                     \
private:                                                                                           \
  static SbBool initialized

/// Source part: the statics with their load-time values and the type accessors.
#define KD_NODE_SOURCE(_class_)                                                                    \
  VRML_NODE_SOURCE(_class_)                                                                        \
  SbBool _class_::firstInstance = TRUE;

#define KD_NODE_GUARD_SOURCE(_class_) SbBool _class_::initialized = FALSE

/// In initClass: creates the type under _name_ below _parentclass_, with the next action
/// method index as its data word, and sets parentFieldData (_parentfields_ may be NULL).
#define KD_NODE_INIT_CLASS(_class_, _name_, _parentclass_, _parentfields_)                         \
  VRML_NODE_CREATE_TYPE(_class_, _name_, _parentclass_, &_class_::createInstance, _parentfields_)

/// In initClass of classes whose nodes stand in VRML 2.0 files. Coin's VRML reader looks a
/// node name up with a "VRML" prefix first, and every miss runs Coin's search for a loadable
/// module of that name, which costs about as much as creating the node. A second name for
/// the type makes the first lookup hit. It is only a name: the nodes it creates are of the
/// class's own type and are written under the class's own name.
#define KD_NODE_ADD_VRML_READ_NAME(_class_, _name_)                                                \
  do {                                                                                             \
    SoType::createType(_class_::classTypeId, SbName("VRML" _name_), &_class_::createInstance,      \
                       (uint16_t)SoNode::getNextActionMethodIndex());                              \
    SoNode::incNextActionMethodIndex();                                                            \
  } while (0)

/// First step of every constructor (after the base and field members are constructed). A
/// node made before its class is registered registers the class first: its type and its
/// parent's field list are needed from here on, and a forgotten initClass would otherwise
/// leave a node of no type, which no search finds and no layout measures.
#define KD_NODE_CONSTRUCTOR(_class_)                                                               \
  do {                                                                                             \
    if (_class_::classTypeId == SoType::badType())                                                 \
      _class_::initClass();                                                                        \
    if (_class_::fieldData == NULL) {                                                              \
      _class_::fieldData =                                                                         \
          new SoFieldData(_class_::parentFieldData ? *_class_::parentFieldData : NULL);            \
    } else {                                                                                       \
      _class_::firstInstance = FALSE;                                                              \
    }                                                                                              \
    this->isBuiltIn = FALSE;                                                                       \
  } while (0)

/// Declares one field: the name (first instance only), the default, the container
/// (which also marks the value as the field's default).
#define KD_NODE_ADD_FIELD(_field_, _default_)                                                      \
  do {                                                                                             \
    if (firstInstance)                                                                             \
      fieldData->addField(this, #_field_, &this->_field_);                                         \
    this->_field_.setValue _default_;                                                              \
    this->_field_.setContainer(this);                                                              \
  } while (0)
