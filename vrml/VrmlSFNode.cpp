/*!
  \class VrmlSFNode
  Reading and writing are SoSFNode's. A connection VrmlSFNode -> VrmlSFNode carries the
  node directly; one between a VrmlSFNode and a plain SoSFNode, either way, goes through a
  small field converter that hands the node on. Coin's own SFNode fields (a PROTO's
  interface field, a ROUTE from a VRML node) then reach a VRML node's VrmlSFNode as they
  reach any Coin node's SFNode.
*/

#include <vrml/VrmlSFNode.h>

#include <Inventor/SoDB.h>
#include <Inventor/engines/SoFieldConverter.h>
#include <Inventor/engines/SoSubEngine.h>

SO_SFIELD_CONSTRUCTOR_SOURCE(VrmlSFNode);
SO_SFIELD_REQUIRED_SOURCE(VrmlSFNode);

// Carries the node of an SoSFNode into a VrmlSFNode, or the other way. The connection
// uses one input and one output; the value goes out on both outputs.
class VrmlNodeFieldConverter : public SoFieldConverter {
  typedef SoFieldConverter inherited;
  SO_ENGINE_HEADER(VrmlNodeFieldConverter);

public:
  static void initClass(void);
  VrmlNodeFieldConverter(void);

  SoSFNode plainInput;
  VrmlSFNode vrmlInput;
  SoEngineOutput plainOutput; // (SoSFNode)
  SoEngineOutput vrmlOutput;  // (VrmlSFNode)

  virtual SoField *getInput(SoType type) override;
  virtual SoEngineOutput *getOutput(SoType type) override;

private:
  virtual ~VrmlNodeFieldConverter() {}
  virtual void evaluate(void) override;
};

SO_ENGINE_SOURCE(VrmlNodeFieldConverter);

void VrmlNodeFieldConverter::initClass(void)
{
  SO_ENGINE_INIT_CLASS(VrmlNodeFieldConverter, SoFieldConverter, "FieldConverter");
}

VrmlNodeFieldConverter::VrmlNodeFieldConverter(void)
{
  SO_ENGINE_CONSTRUCTOR(VrmlNodeFieldConverter);
  SO_ENGINE_ADD_INPUT(plainInput, (NULL));
  SO_ENGINE_ADD_INPUT(vrmlInput, (NULL));
  SO_ENGINE_ADD_OUTPUT(plainOutput, SoSFNode);
  SO_ENGINE_ADD_OUTPUT(vrmlOutput, VrmlSFNode);
}

// Coin asks with the bad type when it takes a connection down: the answer is then the
// input or output that the connection uses.
SoField *VrmlNodeFieldConverter::getInput(SoType type)
{
  if (type == VrmlSFNode::getClassTypeId())
    return &this->vrmlInput;
  if (type == SoSFNode::getClassTypeId())
    return &this->plainInput;
  if (type == SoType::badType())
    return this->vrmlInput.isConnected() ? &this->vrmlInput : &this->plainInput;
  return NULL;
}

SoEngineOutput *VrmlNodeFieldConverter::getOutput(SoType type)
{
  if (type == VrmlSFNode::getClassTypeId())
    return &this->vrmlOutput;
  if (type == SoSFNode::getClassTypeId())
    return &this->plainOutput;
  if (type == SoType::badType())
    return this->vrmlOutput.getNumConnections() > 0 ? &this->vrmlOutput : &this->plainOutput;
  return NULL;
}

void VrmlNodeFieldConverter::evaluate(void)
{
  SoNode *node =
      this->vrmlInput.isConnected() ? this->vrmlInput.getValue() : this->plainInput.getValue();
  SO_ENGINE_OUTPUT(plainOutput, SoSFNode, setValue(node));
  SO_ENGINE_OUTPUT(vrmlOutput, VrmlSFNode, setValue(node));
}

void VrmlSFNode::initClass(void)
{
  SO_SFIELD_INIT_CLASS(VrmlSFNode, SoSFNode);
  VrmlNodeFieldConverter::initClass();
  SoDB::addConverter(SoSFNode::getClassTypeId(), VrmlSFNode::getClassTypeId(),
                     VrmlNodeFieldConverter::getClassTypeId());
  SoDB::addConverter(VrmlSFNode::getClassTypeId(), SoSFNode::getClassTypeId(),
                     VrmlNodeFieldConverter::getClassTypeId());
}

SoNode *VrmlSFNode::getRealValue(void) const
{
  return this->getValue();
}
