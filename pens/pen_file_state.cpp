/*
 * Compares two looks at the pen file field by field.
 */
#include "pens/pen_file_state.hpp"

bool pen_file_unchanged(const PenFileState& seen, const PenFileState& now)
{
    if (!seen.known)
        return true;
    // Two absent looks match; one absent does not.
    if (!seen.exists || !now.exists)
        return seen.exists == now.exists;
    return seen.volume == now.volume && seen.file == now.file && seen.size == now.size &&
           (!seen.read || !now.read || seen.bytes == now.bytes);
}
