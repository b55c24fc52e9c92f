// The strict writer's Arrays and MultipleCopies, one Separator per copy.

#include "StrictCopies.h"

#include <Inventor/nodes/SoArray.h>
#include <Inventor/nodes/SoFile.h>
#include <Inventor/nodes/SoGroup.h>
#include <Inventor/nodes/SoMatrixTransform.h>
#include <Inventor/nodes/SoMultipleCopy.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTranslation.h>

#include "StrictGraphWalk.h"

namespace strictvrml {

bool isCopies(const SoNode *node)
{
  return node->isOfType(SoArray::getClassTypeId()) ||
         node->isOfType(SoMultipleCopy::getClassTypeId());
}

namespace {

// The nodes whose children are looked through: groups, and a File, which traverses the
// scene it read as a Group does.
bool looksThrough(const SoNode *node)
{
  return node->isOfType(SoGroup::getClassTypeId()) || node->isOfType(SoFile::getClassTypeId());
}

// The node that sets `m` in a copy's Separator: a Translation where that is all it does.
SoNode *transformFor(const SbMatrix &m)
{
  SbMatrix translation;
  translation.setTranslate(SbVec3f(m[3][0], m[3][1], m[3][2]));
  if (m == translation) {
    SoTranslation *t = new SoTranslation;
    t->translation = SbVec3f(m[3][0], m[3][1], m[3][2]);
    return t;
  }
  SoMatrixTransform *t = new SoMatrixTransform;
  t->matrix = m;
  return t;
}
} // namespace

std::vector<SbMatrix> copyMatrices(SoNode *node)
{
  std::vector<SbMatrix> out;
  if (node->isOfType(SoMultipleCopy::getClassTypeId())) {
    const SoMFMatrix &m = static_cast<SoMultipleCopy *>(node)->matrix;
    for (int i = 0; i < m.getNum(); ++i)
      out.push_back(m[i]);
    return out;
  }
  const SoArray *array = static_cast<SoArray *>(node);
  const int n1 = array->numElements1.getValue(), n2 = array->numElements2.getValue(),
            n3 = array->numElements3.getValue();
  // The first copy stands at the origin (FIRST), the copies centre on it (CENTER) or they run
  // backwards from it (LAST).
  auto factor = [&](int count, int at) {
    switch (array->origin.getValue()) {
    case SoArray::CENTER:
      return -float(count - 1) / 2.0f + float(at);
    case SoArray::LAST:
      return float(-at);
    default:
      return float(at);
    }
  };
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n2; ++j)
      for (int k = 0; k < n1; ++k) {
        SbMatrix m;
        m.setTranslate(array->separation3.getValue() * factor(n3, i) +
                       array->separation2.getValue() * factor(n2, j) +
                       array->separation1.getValue() * factor(n1, k));
        out.push_back(m);
      }
  return out;
}

StrictCopies::~StrictCopies()
{
  for (SoNode *n : kept)
    n->unref();
}

SoNode *StrictCopies::spelledOut(SoNode *node)
{
  return holdsCopies(node) ? rebuilt(node) : node;
}

bool StrictCopies::holdsCopies(SoNode *root)
{
  postOrder(
      root,
      [this](SoNode *n, std::vector<SoNode *> &out) {
        if (!holds.count(n) && looksThrough(n))
          childNodes(n, out);
      },
      [this](SoNode *n) {
        if (holds.count(n))
          return;
        bool found = isCopies(n);
        std::vector<SoNode *> kids;
        if (looksThrough(n))
          childNodes(n, kids);
        for (SoNode *kid : kids) {
          auto known = holds.find(kid);
          found = found || (known != holds.end() && known->second);
        }
        holds[n] = found;
      });
  return holds[root];
}

// Called only for groups that hold copies, so it recurses no deeper than Coin's conversion
// of the same graph does (on the conversion's thread with a stack for the scene's depth).
SoNode *StrictCopies::rebuilt(SoNode *node)
{
  if (isCopies(node))
    return copiesOf(node);
  const bool separator = node->isOfType(SoSeparator::getClassTypeId());
  if (separator) {
    auto known = separators.find(node);
    if (known != separators.end())
      return known->second;
  }
  SoNode *copy = made(node);
  if (!copy)
    return node;
  std::vector<SoNode *> kids;
  childNodes(node, kids);
  for (SoNode *kid : kids)
    static_cast<SoGroup *>(copy)->addChild(spelledOut(kid));
  if (separator)
    separators[node] = copy;
  return copy;
}

SoNode *StrictCopies::copiesOf(SoNode *node)
{
  std::vector<SoNode *> kids;
  childNodes(node, kids);
  for (SoNode *&kid : kids)
    kid = spelledOut(kid);
  SoGroup *group = new SoGroup;
  group->ref();
  kept.push_back(group);
  if (node->getName().getLength())
    group->setName(node->getName());
  for (const SbMatrix &m : copyMatrices(node)) {
    SoSeparator *copy = new SoSeparator;
    group->addChild(copy);
    if (m != SbMatrix::identity())
      copy->addChild(transformFor(m));
    for (SoNode *kid : kids)
      copy->addChild(kid);
  }
  return group;
}

// A new node of `node`'s type with its field values and name, no children (a Group for a
// File, which would read its file again); NULL when the type cannot be made.
SoNode *StrictCopies::made(SoNode *node)
{
  if (node->isOfType(SoFile::getClassTypeId())) {
    SoGroup *group = new SoGroup;
    group->ref();
    kept.push_back(group);
    return group;
  }
  const SoType type = node->getTypeId();
  if (!type.canCreateInstance())
    return NULL;
  SoNode *copy = static_cast<SoNode *>(type.createInstance());
  if (!copy || !copy->isOfType(SoGroup::getClassTypeId())) {
    if (copy) {
      copy->ref();
      copy->unref();
    }
    return NULL;
  }
  copy->ref();
  kept.push_back(copy);
  copy->copyFieldValues(node);
  if (node->getName().getLength())
    copy->setName(node->getName());
  return copy;
}

} // namespace strictvrml
