#pragma once

// Clears the screen and draws the form with blank pen fields.
void draw_pen_form();

// Shows the values of pen_table() in the pen fields.
void draw_pen_fields();
