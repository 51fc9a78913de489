#pragma once

#include <SDL.h>

#include <cstdint>
#include <utility>

// How one postcard fills the canvas at one moment of its pan: the whole zoom
// factor, the part of the image in view, and where the enlarged crop lands.
// Kept apart from the slide show so that the arithmetic can be checked on
// its own.
//
// Pure functions and plain drawing: any thread, on surfaces it is given.
namespace pallion::launcher::gui {

struct CardView {
  int zoom = 2;
  double view_w = 0;  // image pixels in view, fractional
  double view_h = 0;
  double room_w = 0;  // how far the view can pan
  double room_h = 0;
  double x = 0;  // the view's top-left corner in the image
  double y = 0;
  int crop_x = 0;  // the enlarged crop: the view plus at most one pixel
  int crop_y = 0;
  int crop_w = 0;
  int crop_h = 0;
  int shift_x = 0;  // screen pixels the enlarged crop starts left of 0
  int shift_y = 0;  // and above 0
};

// Pan progress of card at age seconds out of pan_seconds: limited to 0…1,
// eased with smoothstep, reversed for odd cards.
double pan_progress(std::int64_t card, double age, double pan_seconds);

// The view of an image of image_size on a canvas of canvas_size.
CardView card_view(std::pair<int, int> image_size, std::pair<int, int> canvas_size,
                   std::int64_t card, double age, double pan_seconds);

// Writes every pixel of target: the crop of image (ARGB8888) enlarged by
// nearest neighbour at the view's place, over RGB (4, 8, 20) where it does
// not reach and where the image is translucent. The result is opaque.
void paint_card(SDL_Surface* target, SDL_Surface* image, const CardView& view);

// The same card blended over what target shows, at opacity (0 to 255). Row
// by row through a one-row image, so that the card is never held whole.
void blend_card(SDL_Surface* target, SDL_Surface* image, const CardView& view,
                std::uint8_t opacity);

}  // namespace pallion::launcher::gui
