#ifndef VELK_INTERACTION_H
#define VELK_INTERACTION_H

#include <osg/Referenced>

namespace velk {

// The interaction between the members of a body group. A body group creates one and holds it
// for its life; it carries no data of its own. Reference-counted: hold it in an osg::ref_ptr.
class Interaction : public osg::Referenced {
protected:
    ~Interaction() override = default;
};

}  // namespace velk

#endif
