#pragma once

#include "ui/colour.hpp"

// The kit's named colours; the launcher window draws with them too.
namespace pallion::ui {

inline constexpr Rgb NAVY{6, 12, 34};
inline constexpr Rgb GLASS{9, 18, 48};
inline constexpr Rgb RIM{72, 196, 255};
inline constexpr Rgb CYAN{92, 220, 255};
inline constexpr Rgb GOLD{255, 203, 72};
inline constexpr Rgb GOLD_DARK{214, 138, 24};
inline constexpr Rgb INK{236, 244, 255};
inline constexpr Rgb MUTED{150, 172, 210};
inline constexpr Rgb DIM{96, 116, 152};
inline constexpr Rgb DANGER{255, 138, 128};
inline constexpr Rgb SUCCESS{120, 232, 160};
inline constexpr Rgb DARK_INK{28, 20, 6};

}  // namespace pallion::ui
