// Draws the program's pictures and its icon and writes them into the folder given on the command
// line: LOCKED.bmp (the closed vault door), OPEN.bmp (the opened vault), COMBO.bmp (the
// combination dial of the key dialog) and kovessa.ico. The output is the same on every run.
//
//   draw_pictures resources/pictures
//
// The three pictures are 140 x 109 pixels, 8 bits per pixel, with a colour table of 256 entries.
// They are drawn in full colour with 4 x 4 samples per pixel, which smooths every edge, and then
// each pixel takes the nearest colour of its picture's table. All tables are taken from one
// master set of 220 colours (ramps of grey, steel, brass and red, and a few pale tints) that
// LOCKED carries in full, because the main window builds its palette from LOCKED alone: the
// colours of OPEN and COMBO then exist in that palette exactly.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 140;
constexpr int kHeight = 109;
constexpr int kSamples = 4;  // per pixel in each direction
constexpr int kPixelBytes = kWidth * kHeight;
constexpr int kResourceBytes = 16384;
constexpr double kPi = 3.14159265358979323846;

// A picture pixel looks this much taller than wide once the picture is stretched over the main
// window's client area (about 244 x 204); circles drawn with it look round there.
constexpr double kMainWindowAspect = 0.93;

struct Rgb {
  double r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Times(Rgb c, double k) { return {c.r * k, c.g * k, c.b * k}; }
double Clamp01(double t) { return std::clamp(t, 0.0, 1.0); }

// Piecewise-linear ramp through (position, colour) stops.
template <std::size_t N>
Rgb Through(const std::array<std::pair<double, Rgb>, N>& stops, double t) {
  t = Clamp01(t);
  for (std::size_t i = 1; i < N; ++i) {
    if (t <= stops[i].first) {
      const double span = stops[i].first - stops[i - 1].first;
      return Mix(stops[i - 1].second, stops[i].second, (t - stops[i - 1].first) / span);
    }
  }
  return stops[N - 1].second;
}

// The materials. Each takes a brightness from 0 to 1.
Rgb Grey(double t) { return Times({255, 255, 255}, Clamp01(t)); }
Rgb Steel(double t) {
  static const std::array<std::pair<double, Rgb>, 3> stops{{{0.0, {12, 15, 21}}, {0.5, {112, 119, 130}}, {1.0, {240, 243, 248}}}};
  return Through(stops, t);
}
Rgb Brass(double t) {
  static const std::array<std::pair<double, Rgb>, 4> stops{
      {{0.0, {40, 25, 8}}, {0.5, {166, 122, 42}}, {0.8, {222, 186, 96}}, {1.0, {255, 242, 186}}}};
  return Through(stops, t);
}
Rgb Red(double t) {
  static const std::array<std::pair<double, Rgb>, 3> stops{{{0.0, {58, 6, 6}}, {0.55, {198, 30, 24}}, {1.0, {255, 156, 136}}}};
  return Through(stops, t);
}
Rgb Tint(double t) { return Mix({204, 210, 219}, {250, 252, 255}, Clamp01(t)); }

// ---- Colour tables ----------------------------------------------------------------------------

constexpr int kGreys = 48, kSteels = 112, kBrasses = 32, kReds = 13, kTints = 15;
constexpr int kGreyBase = 0;
constexpr int kSteelBase = kGreyBase + kGreys;
constexpr int kBrassBase = kSteelBase + kSteels;
constexpr int kRedBase = kBrassBase + kBrasses;
constexpr int kTintBase = kRedBase + kReds;
constexpr int kMasterColours = kTintBase + kTints;
static_assert(kMasterColours == 220, "the main window's palette has 220 entries");
static_assert(kTintBase == 205, "LOCKED draws with the colours before the tints");

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
};

Colour ToColour(Rgb c) {
  auto channel = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return {channel(c.r), channel(c.g), channel(c.b)};
}

std::vector<Colour> MasterColours() {
  std::vector<Colour> colours;
  auto ramp = [&](Rgb (*material)(double), int count) {
    for (int i = 0; i < count; ++i) colours.push_back(ToColour(material(static_cast<double>(i) / (count - 1))));
  };
  ramp(Grey, kGreys);
  ramp(Steel, kSteels);
  ramp(Brass, kBrasses);
  ramp(Red, kReds);
  ramp(Tint, kTints);
  return colours;
}

// A picture's colour table as indices into the master set.
std::vector<int> Range(int first, int count, int step = 1) {
  std::vector<int> indices;
  for (int i = 0; i < count; ++i) indices.push_back(first + i * step);
  return indices;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ---- Drawing surface --------------------------------------------------------------------------

struct Box {
  double x0, y0, x1, y1;
};

// Deterministic noise in [0, 1).
double Hash(int a, int b) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 0x9E3779B1u ^ static_cast<std::uint32_t>(b) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<double>(h) / 4294967296.0;
}

// Picture coordinates run in pixels from the top-left corner, x to the right and y downwards;
// pixel (i, j) covers [i, i + 1) x [j, j + 1). `aspect` squeezes circles vertically.
class Canvas {
 public:
  explicit Canvas(double aspect) : aspect_(aspect), samples_(kWidth * kSamples * kHeight * kSamples) {}

  double aspect() const { return aspect_; }

  // Calls visit(x, y, colour&) for every sample in the box.
  template <class Visit>
  void ForEach(Box box, Visit visit) {
    const int sx0 = std::max(0, static_cast<int>(std::floor(box.x0 * kSamples)));
    const int sy0 = std::max(0, static_cast<int>(std::floor(box.y0 * kSamples)));
    const int sx1 = std::min(kWidth * kSamples, static_cast<int>(std::ceil(box.x1 * kSamples)));
    const int sy1 = std::min(kHeight * kSamples, static_cast<int>(std::ceil(box.y1 * kSamples)));
    for (int sy = sy0; sy < sy1; ++sy) {
      for (int sx = sx0; sx < sx1; ++sx) {
        const double x = (sx + 0.5) / kSamples, y = (sy + 0.5) / kSamples;
        visit(x, y, samples_[sy * kWidth * kSamples + sx]);
      }
    }
  }

  // Paints the samples inside the shape.
  template <class Inside, class Paint>
  void Fill(Box box, Inside inside, Paint paint) {
    ForEach(box, [&](double x, double y, Rgb& c) {
      if (inside(x, y)) c = paint(x, y);
    });
  }

  // Darkens (factor < 1) or brightens the samples inside the shape.
  template <class Inside>
  void Shade(Box box, Inside inside, double factor) {
    ForEach(box, [&](double x, double y, Rgb& c) {
      if (inside(x, y)) c = Times(c, factor);
    });
  }

  std::vector<Rgb> Resolve() const {
    std::vector<Rgb> pixels(kPixelBytes);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        Rgb sum;
        for (int j = 0; j < kSamples; ++j) {
          for (int i = 0; i < kSamples; ++i) {
            const Rgb& s = samples_[(y * kSamples + j) * kWidth * kSamples + x * kSamples + i];
            sum = {sum.r + s.r, sum.g + s.g, sum.b + s.b};
          }
        }
        pixels[y * kWidth + x] = Times(sum, 1.0 / (kSamples * kSamples));
      }
    }
    return pixels;
  }

 private:
  double aspect_;
  std::vector<Rgb> samples_;
};

// ---- Shapes -----------------------------------------------------------------------------------

struct Circle {
  double cx, cy, r, aspect;
  // Distance from the centre in units of the horizontal radius scale.
  double Radius(double x, double y) const { return std::hypot(x - cx, (y - cy) / aspect); }
  // Direction from the centre, 0 to the right, growing clockwise on screen.
  double Angle(double x, double y) const { return std::atan2((y - cy) / aspect, x - cx); }
  Box Bounds(double grow = 0) const { return {cx - r - grow, cy - r * aspect - grow, cx + r + grow, cy + r * aspect + grow}; }
  bool Contains(double x, double y) const { return Radius(x, y) <= r; }
};

bool InBox(Box b, double x, double y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; }

// Distance from (x, y) to the segment a-b.
double SegmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = Clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Light falls from the upper left. For a surface whose outward normal points along `angle`
// (screen angle, as Circle::Angle), how much it faces the light, from -1 to 1.
double Facing(double angle) { return std::cos(angle - (-3 * kPi / 4)); }

// Which side of a box's rim of width w a point lies on: +1 top or left, -1 bottom or right,
// 0 inside the rim.
int RimSide(Box b, double x, double y, double w) {
  const double left = x - b.x0, top = y - b.y0, right = b.x1 - x, bottom = b.y1 - y;
  const double nearest = std::min({left, top, right, bottom});
  if (nearest >= w) return 0;
  return (nearest == left || nearest == top) ? 1 : -1;
}

// Brushed metal: a little brightness that changes from pixel row to pixel row and drifts slowly
// along the row.
double Brushed(double x, double y, int seed) {
  const int row = static_cast<int>(std::floor(y));
  const double along = x / 9.0 + Hash(row, seed) * 50;
  const int cell = static_cast<int>(std::floor(along));
  const double f = along - cell;
  const double drift = Hash(cell, row + seed * 131) * (1 - f) + Hash(cell + 1, row + seed * 131) * f;
  return (Hash(row, seed + 7) - 0.5) * 0.035 + (drift - 0.5) * 0.03;
}

// ---- Shared parts of the pictures ------------------------------------------------------------

// A dome-headed rivet.
void Rivet(Canvas& canvas, double cx, double cy, double r) {
  const Circle shadow{cx + 0.6, cy + 0.6, r, canvas.aspect()};
  canvas.Shade(shadow.Bounds(1), [&](double x, double y) { return shadow.Contains(x, y); }, 0.55);
  const Circle head{cx, cy, r, canvas.aspect()};
  canvas.Fill(head.Bounds(1), [&](double x, double y) { return head.Contains(x, y); },
              [&](double x, double y) {
                const double d = head.Radius(x, y) / r;
                return Steel(0.52 + 0.38 * Facing(head.Angle(x, y)) * d + 0.12 * (1 - d));
              });
}

// The steel frame of the vault around an opening, used by both the locked and the opened vault.
// It fills the picture: a raised outer rim, a brushed face with a riveted groove, and a raised
// lip round the opening. The pictures add the hinges on the left.
constexpr Box kOpening{20, 15, 125, 103};

void DrawFrame(Canvas& canvas) {
  const Box all{0, 0, kWidth, kHeight};
  canvas.Fill(all, [](double, double) { return true; }, [&](double x, double y) {
    double t = 0.40 - 0.10 * (y / kHeight) + 0.04 * (1 - x / kWidth) + Brushed(x, y, 1);
    const int rim = RimSide(all, x, y, 2.0);
    t += rim * 0.16;
    return Steel(t);
  });
  // A groove running round the face, halfway between the rim and the opening.
  const Box groove{7, 6, kWidth - 7, kHeight - 4};
  canvas.ForEach(all, [&](double x, double y, Rgb& c) {
    const Box inner{groove.x0 + 1, groove.y0 + 1, groove.x1 - 1, groove.y1 - 1};
    if (InBox(groove, x, y) && !InBox(inner, x, y)) c = Times(c, RimSide(groove, x, y, 1.0) > 0 ? 0.55 : 1.45);
  });
  // The lip round the opening, lit on its upper and left sides.
  const Box bevel{kOpening.x0 - 3, kOpening.y0 - 3, kOpening.x1 + 3, kOpening.y1 + 2};
  canvas.Fill(bevel, [&](double x, double y) { return !InBox(kOpening, x, y); }, [&](double x, double y) {
    const double left = x - bevel.x0, top = y - bevel.y0, right = bevel.x1 - x, bottom = bevel.y1 - y;
    const double nearest = std::min({left, top, right, bottom});
    double t;
    if (nearest == top) t = 0.62;
    else if (nearest == left) t = 0.56;
    else if (nearest == right) t = 0.30;
    else t = 0.24;
    return Steel(t + Brushed(x, y, 2) * 0.5);
  });
  // Rivets along the groove.
  for (double x = 14; x <= kWidth - 14; x += 14) {
    Rivet(canvas, x, groove.y0 + 0.5, 1.3);
    Rivet(canvas, x, groove.y1 - 0.5, 1.3);
  }
  for (double y = 20; y <= kHeight - 12; y += 14) {
    Rivet(canvas, groove.x0 + 0.5, y, 1.3);
    Rivet(canvas, groove.x1 - 0.5, y, 1.3);
  }
}

// A hinge: an upright steel barrel with knuckles.
void Hinge(Canvas& canvas, double x0, double y0, double x1, double y1) {
  const Box shadow{x0 + 1.5, y0 + 1.5, x1 + 1.5, y1 + 1.5};
  canvas.Shade(shadow, [](double, double) { return true; }, 0.5);
  const Box barrel{x0, y0, x1, y1};
  canvas.Fill(barrel, [](double, double) { return true; }, [&](double x, double y) {
    const double u = (x - x0) / (x1 - x0) * 2 - 1;  // -1 at the left edge, 1 at the right
    double t = 0.50 + 0.38 * std::cos((u + 0.45) * kPi / 2.2) - 0.2 * u * u;
    const double knuckle = (y - y0) / (y1 - y0) * 3;
    const double seam = knuckle - std::floor(knuckle);
    if (y - y0 < 1 || (seam < 0.06 && knuckle > 0.5 && knuckle < 2.5)) t *= 0.45;
    if (y1 - y < 1) t *= 0.6;
    return Steel(t);
  });
}

// ---- LOCKED -----------------------------------------------------------------------------------

// Tiny 3 x 5 letters for the maker's plate.
const char* Glyph3x5(char c) {
  switch (c) {
    case 'K': return "101" "101" "110" "101" "101";
    case 'O': return "111" "101" "101" "101" "111";
    case 'V': return "101" "101" "101" "101" "010";
    case 'E': return "111" "100" "110" "100" "111";
    case 'S': return "111" "100" "111" "001" "111";
    case 'A': return "010" "101" "111" "101" "101";
    default: return "000" "000" "000" "000" "000";
  }
}

// Pixel art drawn after the picture is resolved to whole pixels.
void PutText3x5(std::vector<Rgb>& pixels, int x, int y, const std::string& text, Rgb ink) {
  for (char c : text) {
    const char* glyph = Glyph3x5(c);
    for (int j = 0; j < 5; ++j) {
      for (int i = 0; i < 3; ++i) {
        if (glyph[j * 3 + i] == '1' && x + i >= 0 && x + i < kWidth && y + j >= 0 && y + j < kHeight) {
          pixels[(y + j) * kWidth + x + i] = ink;
        }
      }
    }
    x += 4;
  }
}

std::vector<Rgb> DrawLocked() {
  Canvas canvas(kMainWindowAspect);
  DrawFrame(canvas);

  // The door fills the opening, with a dark seam round it.
  const Box door{kOpening.x0 + 1, kOpening.y0 + 1, kOpening.x1 - 1, kOpening.y1 - 1};
  canvas.Fill(kOpening, [](double, double) { return true; }, [](double, double) { return Steel(0.06); });
  canvas.Fill(door, [](double, double) { return true; }, [&](double x, double y) {
    double t = 0.60 - 0.16 * (y - door.y0) / (door.y1 - door.y0) + Brushed(x, y, 3);
    t += RimSide(door, x, y, 2.0) * 0.15;
    return Steel(t);
  });
  // A sunken panel on the door face.
  const Box panel{door.x0 + 7, door.y0 + 6, door.x1 - 7, door.y1 - 6};
  canvas.ForEach(door, [&](double x, double y, Rgb& c) {
    const Box inner{panel.x0 + 1, panel.y0 + 1, panel.x1 - 1, panel.y1 - 1};
    if (InBox(panel, x, y) && !InBox(inner, x, y)) c = Times(c, RimSide(panel, x, y, 1.0) > 0 ? 0.5 : 1.35);
  });
  // Rivets round the panel.
  for (double x = panel.x0 - 3.5; x <= panel.x1 + 3.6; x += (panel.x1 - panel.x0 + 7) / 8) {
    Rivet(canvas, x, panel.y0 - 3.2, 1.2);
    Rivet(canvas, x, panel.y1 + 3.0, 1.2);
  }
  for (double y = panel.y0 + 9; y <= panel.y1 - 8; y += (panel.y1 - panel.y0 - 17) / 4) {
    Rivet(canvas, panel.x0 - 3.5, y, 1.2);
    Rivet(canvas, panel.x1 + 3.5, y, 1.2);
  }

  Hinge(canvas, kOpening.x0 - 6, 25, kOpening.x0 + 1, 42);
  Hinge(canvas, kOpening.x0 - 6, 76, kOpening.x0 + 1, 93);

  // The round boss that carries the dial, with its shadow.
  const double cx = 66, cy = 60;
  const double aspect = canvas.aspect();
  const Circle bossShadow{cx + 2.5, cy + 2.5, 23, aspect};
  canvas.Shade(bossShadow.Bounds(1), [&](double x, double y) { return bossShadow.Contains(x, y); }, 0.55);
  const Circle boss{cx, cy, 23, aspect};
  canvas.Fill(boss.Bounds(1), [&](double x, double y) { return boss.Contains(x, y); }, [&](double x, double y) {
    const double d = boss.Radius(x, y);
    const double angle = boss.Angle(x, y);
    double t = 0.58 + 0.05 * std::cos(2 * (angle + kPi / 4)) + Brushed(x, y, 4) * 0.6;
    if (d > 20) t += 0.30 * Facing(angle);            // raised outer edge
    else if (d > 18.8) t -= 0.22 * Facing(angle);      // a fine step down
    return Steel(t);
  });

  // The dial: a silver ring with ticks round a black knob.
  const Circle ring{cx, cy, 15, aspect};
  canvas.Fill(ring.Bounds(1), [&](double x, double y) { return ring.Contains(x, y); }, [&](double x, double y) {
    const double d = ring.Radius(x, y);
    const double angle = ring.Angle(x, y);
    double t = 0.80 + 0.12 * std::cos(2 * (angle + kPi / 4));
    if (d > 14.3) t -= 0.35 * Facing(angle) + 0.1;
    const double unit = (angle + kPi / 2) / (2 * kPi) * 20;  // a tick every five numbers
    const double frac = unit - std::floor(unit);
    const bool major = static_cast<int>(std::lround(unit)) % 2 == 0;
    if (d > 11.8 && d < 14.2 && (frac < 0.08 || frac > 0.92) && (major || d > 12.9)) t = 0.12;
    return Steel(t);
  });
  const Circle knobShadow{cx + 1.2, cy + 1.2, 9.5, aspect};
  canvas.Shade(knobShadow.Bounds(1), [&](double x, double y) { return knobShadow.Contains(x, y); }, 0.5);
  const Circle knob{cx, cy, 9.5, aspect};
  canvas.Fill(knob.Bounds(1), [&](double x, double y) { return knob.Contains(x, y); }, [&](double x, double y) {
    const double d = knob.Radius(x, y);
    const double angle = knob.Angle(x, y);
    double t = 0.07;
    if (d > 7) {
      const double ridge = std::cos(angle * 24);
      t = 0.10 + 0.06 * ridge + 0.10 * std::max(0.0, Facing(angle));
    } else {
      const double hx = x - (cx - 2.5), hy = (y - (cy - 2.5)) / aspect;
      t += 0.30 * std::exp(-(hx * hx + hy * hy) / 6.0);
    }
    return Grey(t);
  });
  // The red index mark above the dial.
  canvas.Fill({cx - 2, cy - 21, cx + 2, cy - 15}, [&](double x, double y) {
    const double top = cy - 20.2, tip = cy - 16.2;
    return y >= top && y <= tip && std::abs(x - cx) <= 1.7 * (tip - y) / (tip - top);
  }, [](double, double) { return Red(0.62); });

  // The lever handle to the right of the dial: a hub and a bar to a round grip.
  const double hx = 102, hy = 60;
  const double gx = 110, gy = 86;
  auto lever = [&](double ox, double oy) {
    return [=](double x, double y) { return SegmentDistance(x - ox, y - oy, hx, hy, gx, gy) <= 2.6; };
  };
  const Circle gripShadow{gx + 2.5, gy + 2.5, 4.2, aspect};
  canvas.Shade({hx - 10, hy - 10, gx + 10, gy + 10}, lever(2.5, 2.5), 0.55);
  canvas.Shade(gripShadow.Bounds(1), [&](double x, double y) { return gripShadow.Contains(x, y); }, 0.55);
  const double len = std::hypot(gx - hx, gy - hy);
  const double nx = -(gy - hy) / len, ny = (gx - hx) / len;  // across the bar, to its lower left
  canvas.Fill({hx - 10, hy - 10, gx + 10, gy + 10}, lever(0, 0), [&](double x, double y) {
    const double across = ((x - hx) * nx + (y - hy) * ny) / 2.6;  // -1 upper right .. 1 lower left
    return Steel(0.62 + 0.30 * std::cos((across + 0.5) * kPi / 2.4) - 0.25 * across * across);
  });
  const Circle grip{gx, gy, 4.2, aspect};
  canvas.Fill(grip.Bounds(1), [&](double x, double y) { return grip.Contains(x, y); }, [&](double x, double y) {
    const double d = grip.Radius(x, y) / grip.r;
    return Steel(0.45 + 0.45 * Facing(grip.Angle(x, y)) * d + 0.2 * (1 - d));
  });
  const Circle hubShadow{hx + 2, hy + 2, 6.5, aspect};
  canvas.Shade(hubShadow.Bounds(1), [&](double x, double y) { return hubShadow.Contains(x, y); }, 0.55);
  const Circle hub{hx, hy, 6.5, aspect};
  canvas.Fill(hub.Bounds(1), [&](double x, double y) { return hub.Contains(x, y); }, [&](double x, double y) {
    const double d = hub.Radius(x, y) / hub.r;
    const double angle = hub.Angle(x, y);
    if (d > 0.7) return Brass(0.55 + 0.35 * Facing(angle));
    return Brass(0.62 - 0.25 * Facing(angle) * d);
  });

  // The maker's plate above the dial.
  const Box plate{cx - 16, panel.y0 + 3, cx + 16, panel.y0 + 11};
  canvas.Shade({plate.x0 + 1, plate.y0 + 1, plate.x1 + 1, plate.y1 + 1}, [](double, double) { return true; }, 0.55);
  canvas.Fill(plate, [](double, double) { return true; }, [&](double x, double y) {
    const double t = 0.72 - 0.18 * (y - plate.y0) / (plate.y1 - plate.y0) + RimSide(plate, x, y, 1.0) * 0.15;
    return Brass(t);
  });

  std::vector<Rgb> pixels = canvas.Resolve();
  PutText3x5(pixels, static_cast<int>(cx) - 13, static_cast<int>(plate.y0) + 2, "KOVESSA", Brass(0.16));
  return pixels;
}

// ---- OPEN -------------------------------------------------------------------------------------

std::vector<Rgb> DrawOpen() {
  Canvas canvas(kMainWindowAspect);
  DrawFrame(canvas);
  Hinge(canvas, kOpening.x0 - 6, 25, kOpening.x0 - 1, 42);
  Hinge(canvas, kOpening.x0 - 6, 76, kOpening.x0 - 1, 93);

  // The door has swung open towards the viewer on its hinges: its locking edge faces us at the
  // left, with the round ends of its bolts, and throws a shadow onto the frame.
  const Box edge{0, 0, 13, kHeight};
  canvas.Shade({edge.x1, 0, edge.x1 + 4, kHeight}, [](double, double) { return true; }, 0.45);
  canvas.Fill(edge, [](double, double) { return true; }, [&](double x, double y) {
    double t = 0.62 - 0.14 * y / kHeight + Brushed(y, x, 6);
    if (x < 1) t += 0.2;
    if (edge.x1 - x < 2) t -= 0.3;
    return Steel(t);
  });
  for (double y = 12; y < kHeight; y += 21) {
    const Circle socket{6, y, 4.6, canvas.aspect()};
    canvas.Fill(socket.Bounds(1), [&](double x, double yy) { return socket.Contains(x, yy); },
                [&](double x, double yy) { return Steel(0.30 - 0.2 * Facing(socket.Angle(x, yy))); });
    const Circle bolt{6, y, 3.6, canvas.aspect()};
    canvas.Fill(bolt.Bounds(1), [&](double x, double yy) { return bolt.Contains(x, yy); }, [&](double x, double yy) {
      const double d = bolt.Radius(x, yy) / bolt.r;
      return Steel(0.70 + 0.25 * Facing(bolt.Angle(x, yy)) * d + 0.1 * (1 - d));
    });
  }

  // The inside: the walls of the thick frame recede to a white, empty room. The upper wall
  // and the left wall lie in shadow.
  const double depth = 5;
  const Box back{kOpening.x0 + depth, kOpening.y0 + depth, kOpening.x1 - depth * 0.6, kOpening.y1 - depth * 0.4};
  canvas.Fill(kOpening, [](double, double) { return true; }, [&](double x, double y) {
    if (InBox(back, x, y)) {
      // The back wall, a touch darker in the shade of the upper left.
      const double shade = std::exp(-(x - back.x0) / 6.0) * 0.10 + std::exp(-(y - back.y0) / 5.0) * 0.14;
      return shade > 0.02 ? Tint(1.0 - shade * 4) : Grey(1.0);
    }
    const double fx = (x - kOpening.x0) / (back.x0 - kOpening.x0);
    const double fy = (y - kOpening.y0) / (back.y0 - kOpening.y0);
    const double gx = (kOpening.x1 - x) / (kOpening.x1 - back.x1);
    const double gy = (kOpening.y1 - y) / (kOpening.y1 - back.y1);
    const double nearest = std::min({fx, fy, gx, gy});
    if (nearest == fy) return Steel(0.22 + 0.18 * fy);  // ceiling
    if (nearest == fx) return Steel(0.38 + 0.16 * fx);  // left wall
    if (nearest == gx) return Steel(0.78 - 0.10 * gx);  // right wall
    return Steel(0.86 - 0.08 * gy);                      // sill
  });
  return canvas.Resolve();
}

// ---- COMBO ------------------------------------------------------------------------------------

// 5 x 7 digits for the dial.
const char* Glyph5x7(char c) {
  switch (c) {
    case '0': return "01110" "10001" "10011" "10101" "11001" "10001" "01110";
    case '1': return "00100" "01100" "00100" "00100" "00100" "00100" "01110";
    case '2': return "01110" "10001" "00001" "00110" "01000" "10000" "11111";
    case '3': return "11110" "00001" "00001" "01110" "00001" "00001" "11110";
    case '4': return "00010" "00110" "01010" "10010" "11111" "00010" "00010";
    case '5': return "11111" "10000" "11110" "00001" "00001" "10001" "01110";
    case '6': return "00110" "01000" "10000" "11110" "10001" "10001" "01110";
    case '7': return "11111" "00001" "00010" "00100" "01000" "01000" "01000";
    case '8': return "01110" "10001" "10001" "01110" "10001" "10001" "01110";
    case '9': return "01110" "10001" "10001" "01111" "00001" "00010" "01100";
    default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
  }
}

// Draws a number of 5 x 7 digits centred on (cx, cy), one blank column between digits.
void PutNumber5x7(std::vector<Rgb>& pixels, double cx, double cy, const std::string& text, Rgb ink) {
  const int width = static_cast<int>(text.size()) * 6 - 1;
  int x = static_cast<int>(std::lround(cx - width / 2.0));
  const int y = static_cast<int>(std::lround(cy - 3.5));
  for (char c : text) {
    const char* glyph = Glyph5x7(c);
    for (int j = 0; j < 7; ++j) {
      for (int i = 0; i < 5; ++i) {
        if (glyph[j * 5 + i] == '1' && x + i >= 0 && x + i < kWidth && y + j >= 0 && y + j < kHeight) {
          pixels[(y + j) * kWidth + x + i] = ink;
        }
      }
    }
    x += 6;
  }
}

std::vector<Rgb> DrawCombo() {
  Canvas canvas(1.0);
  const double cx = 70, cy = 54.5;
  const Box all{0, 0, kWidth, kHeight};

  // The door face behind the dial, darker towards the corners.
  canvas.Fill(all, [](double, double) { return true; }, [&](double x, double y) {
    const double d = std::hypot(x - cx, y - cy) / 90;
    return Steel(0.50 - 0.25 * d * d + Brushed(x, y, 5) - 0.08 * (y / kHeight));
  });
  const Circle shadow{cx + 3, cy + 3, 53, 1.0};
  canvas.Shade(shadow.Bounds(1), [&](double x, double y) { return shadow.Contains(x, y); }, 0.5);

  // The silver ring: a bevelled outer edge, then the band that carries the ticks and numbers,
  // with the soft double highlight of turned metal.
  const Circle ring{cx, cy, 53, 1.0};
  canvas.Fill(ring.Bounds(1), [&](double x, double y) { return ring.Contains(x, y); }, [&](double x, double y) {
    const double d = ring.Radius(x, y);
    const double angle = ring.Angle(x, y);
    if (d > 50.5) return Steel(0.66 + 0.30 * Facing(angle));
    double t = 0.84 + 0.10 * std::cos(2 * (angle + kPi / 4)) - 0.04 * (50.5 - d) / 20;
    const double unit = (angle + kPi / 2) / (2 * kPi) * 100;
    const double frac = unit - std::floor(unit);
    const int mark = static_cast<int>(std::lround(unit)) % 100;
    const double half = mark % 10 == 0 ? 0.22 : 0.13;  // half the tick width, in units
    const double inner = mark % 10 == 0 ? 43.5 : (mark % 5 == 0 ? 45.5 : 47.0);
    if (d > inner && d < 50 && (frac < half || frac > 1 - half)) t = 0.12;
    return Steel(t);
  });

  // The knob: a knurled black grip with a glossy face, and its shadow on the ring.
  const Circle knobShadow{cx + 2.5, cy + 2.5, 31, 1.0};
  canvas.Shade(knobShadow.Bounds(1), [&](double x, double y) { return knobShadow.Contains(x, y); }, 0.55);
  const Circle knob{cx, cy, 31, 1.0};
  canvas.Fill(knob.Bounds(1), [&](double x, double y) { return knob.Contains(x, y); }, [&](double x, double y) {
    const double d = knob.Radius(x, y);
    const double angle = knob.Angle(x, y);
    if (d > 25) {
      const double ridge = std::cos(angle * 60);
      return Grey(0.13 + 0.07 * ridge + 0.14 * std::max(0.0, Facing(angle)) * (d - 25) / 6);
    }
    if (d > 23.5) return Grey(0.05 + 0.12 * std::max(0.0, -Facing(angle)));
    const double hx = x - (cx - 8), hy = y - (cy - 9);
    double t = 0.07 + 0.22 * std::exp(-(hx * hx + hy * hy) / 70.0);
    if (d < 7) t = 0.20 + 0.18 * Facing(angle) * d / 7;  // the centre cap
    return Grey(t);
  });

  // The index mark at the top of the ring.
  canvas.Fill({cx - 4, 0, cx + 4, 6}, [&](double x, double y) { return y <= 5 && std::abs(x - cx) <= 2.6 * (5 - y) / 5; },
              [](double, double y) { return Red(0.70 - 0.06 * y); });

  std::vector<Rgb> pixels = canvas.Resolve();
  // The numbers grow counter-clockwise from 0 at the top, as on a safe's dial.
  for (int n = 0; n < 100; n += 10) {
    const double angle = -kPi / 2 - n / 100.0 * 2 * kPi;
    PutNumber5x7(pixels, cx + 38 * std::cos(angle), cy + 38 * std::sin(angle), std::to_string(n), Steel(0.08));
  }
  return pixels;
}

// ---- Output -----------------------------------------------------------------------------------

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

int Distance(Colour a, Colour b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

struct PictureForm {
  std::uint32_t sizeImage;
  std::int32_t pixelsPerMetre;
};

// A bitmap file: the 14-byte file header, then the resource as the program reads it: the
// 40-byte header, 256 colours, the pixels bottom-up, and zero fill up to 16,384 bytes.
std::vector<std::uint8_t> BitmapFile(const std::vector<Rgb>& picture, const std::vector<Colour>& master,
                                     const std::vector<int>& table, int drawingColours, PictureForm form) {
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, 14 + kResourceBytes);
  Put32(out, 0);
  Put32(out, 14 + 40 + 1024);

  Put32(out, 40);
  Put32(out, kWidth);
  Put32(out, kHeight);
  Put16(out, 1);
  Put16(out, 8);
  Put32(out, 0);  // BI_RGB
  Put32(out, form.sizeImage);
  Put32(out, static_cast<std::uint32_t>(form.pixelsPerMetre));
  Put32(out, static_cast<std::uint32_t>(form.pixelsPerMetre));
  Put32(out, 0);
  Put32(out, 0);

  for (int i = 0; i < 256; ++i) {
    const Colour c = i < static_cast<int>(table.size()) ? master[table[i]] : Colour{};
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
  for (int row = kHeight - 1; row >= 0; --row) {
    for (int x = 0; x < kWidth; ++x) {
      const Colour want = ToColour(picture[row * kWidth + x]);
      int best = 0;
      for (int i = 1; i < drawingColours; ++i) {
        if (Distance(want, master[table[i]]) < Distance(want, master[table[best]])) best = i;
      }
      out.push_back(static_cast<std::uint8_t>(best));
    }
  }
  out.resize(14 + kResourceBytes, 0);
  return out;
}

// The icon: 32 x 32 pixels in the 16 colours of the standard VGA palette. Each letter below is
// one pixel; '.' is transparent.
constexpr std::array<Colour, 16> kVga{{{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                       {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                       {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                       {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};

// K black, r dark red, y olive, G light grey, g dark grey, R red, Y yellow, C cyan, W white.
constexpr std::array<const char*, 32> kIconArt{{
    "................................",
    "..................KKK...........",
    ".................KRRK.....gggggg",
    "................KRRrK...........",
    "........KKKKKKKKKKKKKKY...GGGGGG",
    "......KKWRRRYYRRRRYYRRKYY.......",
    "....KKRWRRRRYYRKKRYYRRKYYR..GGGG",
    "..KKRRRRRRRRYYKCCKYYRRKYYRR.....",
    "....KKrrrrrrYyKCCKyYrrKYYR..GGGG",
    "......KKrrrryyrKKryyrrKYY.......",
    "........KKKKKKKKKKKKKKY...GGGGGG",
    "................KrrrK...........",
    ".................KrrK.....gggggg",
    "..................KKK...........",
    "................................",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
    ".KggWWWWWWWWWWWWWWWWWWWWWWWWggK.",
    ".KWWggWWWWWWWWWWWWWWWWWWWWggWWK.",
    ".KWWWWggWWWWWWWWWWWWWWWWggWWWWK.",
    ".KWWWWWWggWWWWWWWWWWWWggWWWWWWK.",
    ".KWWWWWWWWggWWWWWWWWggWWWWWWWWK.",
    ".KWWWWWWWWWWggWWWWggWWWWWWWWWWK.",
    ".KWWWWWWWWWWWWggggWWWWWWWWWWWWK.",
    ".KWWWWWWWWWWWWKKKKWWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWKKKKKKWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWKKKKKKWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWWKKKKWWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWWWKKWWWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWWKKKKWWWWWWWWWWWGK.",
    ".KWWWWWWWWWWWWKKKKWWWWWWWWWWWGK.",
    ".KGGGGGGGGGGGGGGGGGGGGGGGGGGGGK.",
    ".KKKKKKKKKKKKKKKKKKKKKKKKKKKKKK.",
}};

int VgaIndex(char c) {
  switch (c) {
    case 'K': return 0;
    case 'r': return 1;
    case 'y': return 3;
    case 'G': return 7;
    case 'g': return 8;
    case 'R': return 9;
    case 'Y': return 11;
    case 'C': return 14;
    case 'W': return 15;
    default: return 0;
  }
}

std::vector<std::uint8_t> IconFile() {
  constexpr std::uint32_t kImageBytes = 40 + 16 * 4 + 32 * 16 + 32 * 4;
  std::vector<std::uint8_t> out;
  Put16(out, 0);
  Put16(out, 1);  // an icon
  Put16(out, 1);  // one image
  out.insert(out.end(), {32, 32, 16, 0});
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, kImageBytes);
  Put32(out, 22);

  Put32(out, 40);
  Put32(out, 32);
  Put32(out, 64);  // the colour image and the mask
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, 32 * 16 + 32 * 4);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const Colour& c : kVga) out.insert(out.end(), {c.b, c.g, c.r, 0});
  for (int row = 31; row >= 0; --row) {
    for (int x = 0; x < 32; x += 2) {
      const char a = kIconArt[row][x], b = kIconArt[row][x + 1];
      const int hi = a == '.' ? 0 : VgaIndex(a), lo = b == '.' ? 0 : VgaIndex(b);
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
  }
  for (int row = 31; row >= 0; --row) {
    for (int x = 0; x < 32; x += 8) {
      unsigned bits = 0;
      for (int i = 0; i < 8; ++i) bits = bits << 1 | (kIconArt[row][x + i] == '.' ? 1u : 0u);
      out.push_back(static_cast<std::uint8_t>(bits));
    }
  }
  return out;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pictures FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);

  const std::vector<Colour> master = MasterColours();
  // LOCKED carries the whole master set and draws with all but the pale tints.
  const std::vector<int> lockedTable = Range(0, kMasterColours);
  // OPEN: the greys, every second steel and the tints.
  const std::vector<int> openTable = Join({Range(kGreyBase, kGreys), Range(kSteelBase, kSteels / 2, 2), Range(kTintBase, 14)});
  // COMBO: everything but the brightest red and the tints.
  const std::vector<int> comboTable = Range(0, kTintBase - 1);

  bool ok = true;
  ok &= WriteFile(folder / "LOCKED.bmp", BitmapFile(DrawLocked(), master, lockedTable, kTintBase, {kPixelBytes, 3780}));
  ok &= WriteFile(folder / "OPEN.bmp",
                  BitmapFile(DrawOpen(), master, openTable, static_cast<int>(openTable.size()), {0, 0}));
  ok &= WriteFile(folder / "COMBO.bmp",
                  BitmapFile(DrawCombo(), master, comboTable, static_cast<int>(comboTable.size()), {0, 0}));
  ok &= WriteFile(folder / "kovessa.ico", IconFile());
  if (!ok) std::fprintf(stderr, "draw_pictures: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
