#ifndef ORVEL_EQUALITY_P_H
#define ORVEL_EQUALITY_P_H

//
//  W A R N I N G
//  -------------
//
// Not part of the library's interface: the equality that the value types share.
//

namespace orvel {
namespace internal {

// A value equals itself at once; otherwise the members are compared in the order given, and
// the first difference ends the test.
template<typename T, typename... Members>
bool sameOrMembersEqual(const T &left, const T &right, Members T::*...members)
{
    return &left == &right || ((left.*members == right.*members) && ...);
}

} // namespace internal
} // namespace orvel

#endif // ORVEL_EQUALITY_P_H
