#pragma once

// When the colour bars are drawn: --color=auto, always or never.
enum class ColorMode { AUTO, ALWAYS, NEVER };
