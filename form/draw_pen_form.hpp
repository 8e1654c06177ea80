#pragma once

// Clears the screen and draws the form with blank pen fields.
void draw_pen_form();
