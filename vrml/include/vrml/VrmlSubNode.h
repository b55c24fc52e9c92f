#pragma once
// Type-system boilerplate of the VRML node library's node classes, and the base of the
// node library's own macros (framework/KdSubNode.h builds on these).
//
// These mirror Coin's SO_NODE_* macros with two differences the library's users rely on:
// createInstance and getFieldData are public, and getFieldDataPtr is protected so that
// subclasses in other libraries can copy the field list of a VRML base class.
//
// Three classes keep their statics by hand, each for a reason these macros cannot serve:
// VrmlFontStyle derives from Coin's SoVRMLFontStyle and keeps that class's field list (it
// adds no fields, so it has no fieldData of its own); VrmlCountAction is an action, whose
// enabled-element list and method table must be public statics (Coin's SO_ACTION_HEADER
// makes them private); KdLinearProfile is a hidden-graph helper of Coin's own kind and uses
// Coin's SO_NODE_* macros as any Coin node would.

#include <Inventor/SoType.h>
#include <Inventor/fields/SoFieldData.h>
#include <Inventor/nodes/SoNode.h>
#include <vrml/Vrml.h>

#define VRML_NODE_ABSTRACT_HEADER(_class_)                                                         \
public:                                                                                            \
  static SoType getClassTypeId(void);                                                              \
  virtual SoType getTypeId(void) const override;                                                   \
  virtual const SoFieldData *getFieldData(void) const override;                                    \
                                                                                                   \
protected:                                                                                         \
  static const SoFieldData **getFieldDataPtr(void);                                                \
                                                                                                   \
private:                                                                                           \
  static SoType classTypeId;                                                                       \
  static const SoFieldData **parentFieldData;                                                      \
  static SoFieldData *fieldData

#define VRML_NODE_HEADER(_class_)                                                                  \
  VRML_NODE_ABSTRACT_HEADER(_class_);                                                              \
                                                                                                   \
public:                                                                                            \
  static void *createInstance(void)

#define VRML_NODE_ABSTRACT_SOURCE(_class_)                                                         \
  SoType _class_::classTypeId;                                                                     \
  const SoFieldData **_class_::parentFieldData = NULL;                                             \
  SoFieldData *_class_::fieldData = NULL;                                                          \
  SoType _class_::getClassTypeId(void)                                                             \
  {                                                                                                \
    return _class_::classTypeId;                                                                   \
  }                                                                                                \
  SoType _class_::getTypeId(void) const                                                            \
  {                                                                                                \
    return _class_::classTypeId;                                                                   \
  }                                                                                                \
  const SoFieldData *_class_::getFieldData(void) const                                             \
  {                                                                                                \
    return _class_::fieldData;                                                                     \
  }                                                                                                \
  const SoFieldData **_class_::getFieldDataPtr(void)                                               \
  {                                                                                                \
    return const_cast<const SoFieldData **>(&_class_::fieldData);                                  \
  }

#define VRML_NODE_SOURCE(_class_)                                                                  \
  VRML_NODE_ABSTRACT_SOURCE(_class_)                                                               \
  void *_class_::createInstance(void)                                                              \
  {                                                                                                \
    return new _class_;                                                                            \
  }

// Creates the type under _name_ below _parentclass_, with the next action method index as
// its data word (the one place that advances the index), and sets parentFieldData
// (_parentfields_ may be NULL). _create_ is NULL for an abstract class.
#define VRML_NODE_CREATE_TYPE(_class_, _name_, _parentclass_, _create_, _parentfields_)            \
  do {                                                                                             \
    _class_::classTypeId =                                                                         \
        SoType::createType(_parentclass_::getClassTypeId(), SbName(_name_), _create_,              \
                           (uint16_t)SoNode::getNextActionMethodIndex());                          \
    SoNode::incNextActionMethodIndex();                                                            \
    _class_::parentFieldData = (_parentfields_);                                                   \
  } while (0)

// Registers the class under _name_ with _parentclass_ as its parent; called once from
// Vrml::init(), which guards against a second call.
#define VRML_NODE_INIT_CLASS(_class_, _name_, _parentclass_, _create_)                             \
  VRML_NODE_CREATE_TYPE(_class_, _name_, _parentclass_, _create_, _parentclass_::getFieldDataPtr())

// In a constructor: registers the library's classes when the host has not yet (a node of no
// type would be found by nothing), makes the class's field list on first use and marks the
// node as an extension node (written with a field-description header unless the class says
// otherwise).
#define VRML_NODE_CONSTRUCTOR(_class_)                                                             \
  do {                                                                                             \
    if (_class_::getClassTypeId() == SoType::badType())                                            \
      Vrml::init();                                                                                \
    if (!_class_::fieldData)                                                                       \
      _class_::fieldData =                                                                         \
          new SoFieldData(_class_::parentFieldData ? *_class_::parentFieldData : NULL);            \
    this->isBuiltIn = FALSE;                                                                       \
  } while (0)

#define VRML_NODE_ADD_FIELD(_field_, _default_)                                                    \
  do {                                                                                             \
    this->_field_.setValue _default_;                                                              \
    this->_field_.setContainer(this);                                                              \
    if (fieldData->getIndex(this, &this->_field_) < 0)                                             \
      fieldData->addField(this, #_field_, &this->_field_);                                         \
  } while (0)

// An empty multiple-value field (its constructor's state is the default).
#define VRML_NODE_ADD_EMPTY_MFIELD(_field_)                                                        \
  do {                                                                                             \
    this->_field_.setContainer(this);                                                              \
    if (fieldData->getIndex(this, &this->_field_) < 0)                                             \
      fieldData->addField(this, #_field_, &this->_field_);                                         \
  } while (0)
