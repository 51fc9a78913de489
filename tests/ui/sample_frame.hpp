/*
 * Draws one fixed launcher screen through FrontView, partly with its controls and partly with
 * shapes put straight on the canvas. draw_sample_frame starts the frame, paints the backdrop and
 * then lays the title bar, two panels and status bar over it. Positions are design units turned
 * into pixels by view.s, measured from the canvas's right or bottom edge where a part must stick
 * to it. Panel contents are placed from the rectangle that view.panel returns, so they move with
 * their panel.
 */
#pragma once

#include <SDL.h>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/scaling.hpp"
#include "ui/shapes.hpp"

// A frame that shows every control of the kit over a game-like backdrop, for
// the screenshot a person looks at. Header-only: test programs are built
// from their *_test.cpp files alone.
namespace pallion::ui::testing {

// Where the sample puts the pointer: on the ghost button, to show its hover.
inline Point sample_pointer(const FrontView& view) {
  // The button spans x 54 to 274 and y 450 to 486 in design units, so this point is inside it and
  // halfway down. Move it along with the button in draw_news_panel. view.s needs a scale, so
  // view.begin must have run.
  return {view.s(92), view.s(468)};
}

// A soft coloured cloud: a disc blurred by shrinking it to an eighth and
// enlarging it in two smooth steps, the last to the cloud's size.
inline void draw_nebula(SDL_Surface* canvas, Rect where, Rgba colour) {
  const Image seed = make_image(64, 64);
  // The disc spans pixels 11 to 51 of 64, which leaves a clear margin for the blur to fade into.
  fill_circle(seed.get(), {31, 31}, 20, colour);
  const Image small = scale_smooth(seed.get(), 8, 8);
  const Image soft = scale_smooth(small.get(), 64, 64);
  // Width and height are scaled separately, so a target that is not square turns the disc into an
  // ellipse.
  const Image cloud = scale_smooth(soft.get(), where.w, where.h);
  compose(canvas, cloud.get(), where.x, where.y);
}

inline void draw_backdrop(FrontView& view, SDL_Surface* canvas) {
  // The gradient spans the whole canvas and must come first: the clouds are translucent and need
  // it beneath them. Its result lives until the end of this statement, long enough for compose to
  // use the pointer.
  compose(canvas, view.gradient({canvas->w, canvas->h}, {16, 34, 82}, NAVY, 0).get(), 0, 0);
  draw_nebula(canvas, {view.s(560), view.s(-260), view.s(900), view.s(640)}, {40, 120, 255, 70});
  draw_nebula(canvas, {view.s(-300), view.s(300), view.s(760), view.s(560)}, {130, 60, 220, 60});
}

inline void draw_title_bar(FrontView& view, int w) {
  view.text("ORVANDEL KORVANE", view.s(40), view.s(26), {.color = GOLD, .size = 34, .bold = true});
  view.text("Launcher", view.s(44), view.s(70), {.color = MUTED, .size = 14});
  view.button("close", "×", {w - view.s(52), view.s(10), view.s(42), view.s(34)}, {.size = 20});
  view.button("minimize", "–", {w - view.s(100), view.s(10), view.s(42), view.s(34)}, {.size = 20});
  // x is the right edge of the next language button, and the loop walks leftwards. At scale 1 and
  // width 1280, ES takes 1116 to 1162, EN 1064 to 1110 and PT 1012 to 1058, so the row reads PT,
  // EN, ES.
  int x = w - view.s(118);
  // Naming the pair type in the first entry lets the compiler deduce the list; the bare braces
  // after it have no type of their own.
  for (const auto& [code, label] : {std::pair{"es", "ES"}, {"en", "EN"}, {"pt-BR", "PT"}}) {
    const Rect r{x - view.s(46), view.s(10), view.s(46), view.s(34)};
    // code is a plain char pointer, so the string_view is what makes this compare text and not
    // addresses.
    view.button(std::string("language:") + code, label, r,
                {.selected = std::string_view(code) == "pt-BR", .size = 13});
    x = r.x - view.s(6);
  }
}

inline void draw_news_panel(FrontView& view) {
  const Rect r = view.panel({view.s(40), view.s(110), view.s(560), view.s(400)});
  view.text("Notícias", r.x + view.s(26), r.y + view.s(22), {.size = 22, .bold = true});
  view.text("Temporada das Marés Rubras", r.x + view.s(26), r.y + view.s(62),
            {.color = GOLD, .size = 16, .bold = true});
  // The width leaves the same 26-unit margin on both sides, and the double line feed puts an empty
  // line between the two paragraphs.
  view.paragraph(
      "As marés subiram sobre Duskwander. Novas masmorras abrem nas ruínas submersas, com "
      "recompensas lendárias para grupos de cinco aventureiros.\n\nA loja de inverno chega na "
      "próxima semana, com montarias e estandartes inéditos.",
      r.x + view.s(26), r.y + view.s(94), r.w - view.s(52));
  view.button("news", "Ler todas as notícias",
              {r.x + view.s(14), r.y + view.s(340), view.s(220), view.s(36)},
              {.style = "ghost", .size = 14});
  // Placed from the panel's right edge: 170 wide and starting 190 before it, the button keeps a
  // gap of 20.
  view.button("patch", "Notas da versão",
              {r.right() - view.s(190), r.y + view.s(340), view.s(170), view.s(36)},
              {.style = "tab", .size = 14});
}

inline void draw_account_panel(FrontView& view) {
  const Rect r = view.panel({view.s(640), view.s(110), view.s(600), view.s(400)}, {.alpha = 200});
  view.text("Conta", r.x + view.s(26), r.y + view.s(22), {.size = 22, .bold = true});
  // Two columns of width fw share the panel. At scale 1 the first starts at 666 and the second at
  // 666 + 270 + 22 = 958, ending at 1228, inside the panel's right edge at 1240.
  const int fx = r.x + view.s(26);
  const int fw = view.s(270);
  view.field("email", "E-mail", "jogador@orvandel.example", {fx, r.y + view.s(92), fw, view.s(44)},
             true);
  view.field("password", "Senha", "segredo123", {fx, r.y + view.s(170), fw, view.s(44)}, false,
             {.secret = true});
  // The value is left empty so that the placeholder has room to show.
  view.field("invite", "Convite", "", {fx + fw + view.s(22), r.y + view.s(92), fw, view.s(44)},
             false, {.placeholder = "Código (opcional)"});
  view.checkbox("remember", "Lembrar de mim", true, fx + fw + view.s(22), r.y + view.s(172));
  view.checkbox("newsletter", "Receber novidades", false, fx + fw + view.s(22), r.y + view.s(204));
  view.button("login", "Entrar", {fx, r.y + view.s(240), view.s(170), view.s(40)},
              {.selected = true});
  view.button("signup", "Criar conta",
              {fx + view.s(182), r.y + view.s(240), view.s(170), view.s(40)});
  view.text("Servidor", fx, r.y + view.s(304), {.color = INK, .size = 15, .bold = true});
  view.status_dot(fx + view.s(8), r.y + view.s(344), SUCCESS, "Online · 1.284 jogadores");
  view.status_dot(fx + view.s(290), r.y + view.s(344), GOLD, "Manutenção às 03:00");
}

inline void draw_status_bar(FrontView& view, SDL_Surface* canvas) {
  const int w = canvas->w;
  const int h = canvas->h;
  const Rect bar = view.panel({view.s(32), h - view.s(140), w - view.s(64), view.s(112)});
  const int x0 = bar.x + view.s(26);
  // The row is laid out from the right: play has a fixed size, update stands left of it, and the
  // track takes what remains. At 1280 × 720 play starts at 942, update at 712, and the track runs
  // from 58 for 618 pixels. expect_controls_registered in the test repeats these offsets, so
  // change both together.
  const Rect play{bar.right() - view.s(26) - view.s(280), bar.centre_y() - view.s(32), view.s(280),
                  view.s(64)};
  const Rect update{play.x - view.s(10) - view.s(220), play.y, view.s(220), view.s(64)};
  view.text("Atualizando  72%", x0, bar.y + view.s(18), {.size = 18, .bold = true});
  const Rect track{x0, bar.y + view.s(54), update.x - x0 - view.s(36), view.s(10)};
  // The track and its progress are plain shapes on the canvas.
  fill_rounded_rect(canvas, track, view.s(5), {14, 28, 64, 255});
  // Multiplying before dividing matters in integers: 618 * 72 / 100 gives 444, while 72 / 100 on
  // its own would be 0.
  fill_rounded_rect(canvas, {track.x, track.y, track.w * 72 / 100, track.h}, view.s(5),
                    opaque(CYAN));
  // Limited to the track's width, so that a long line is cut before it runs under the update
  // button.
  view.text("Baixado 1,2 GB · 8,4 MB/s · 2 min restantes", x0, bar.y + view.s(74),
            {.color = MUTED, .size = 13, .width = track.w});
  view.button("update", "Atualizar", update, {.style = "primary", .enabled = false, .size = 18});
  view.button("play", "JOGAR", play, {.style = "primary", .size = 24});
  view.text("Pallion 1.0.0", bar.right() - view.s(8), bar.bottom() + view.s(6),
            {.color = DIM, .size = 11, .right = true});
}

inline void draw_sample_frame(FrontView& view, SDL_Surface* canvas) {
  // The pointer sits at a place given in design units, so the scale unit
  // must be known first.
  view.begin(canvas, Point{-1, -1});
  // Starts the frame again with the real pointer before a control is drawn, so that the ghost
  // button is drawn as hovered.
  view.begin(canvas, sample_pointer(view));
  // Has to precede the other parts, since it paints over the whole canvas.
  draw_backdrop(view, canvas);
  draw_title_bar(view, canvas->w);
  draw_news_panel(view);
  draw_account_panel(view);
  draw_status_bar(view, canvas);
}

}  // namespace pallion::ui::testing
