#pragma once

// Who made the program and where to reach them, as the caption, the credits and the About box say.
inline constexpr char authorLine[] = "The Kavlet team";
inline constexpr char contactLine[] = "mail@kavlet.test";
