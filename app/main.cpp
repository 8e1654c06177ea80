#include "app/pen_setup.hpp"

// Arguments are ignored: the form is the whole interface.
int main()
{
    return pen_setup();
}
