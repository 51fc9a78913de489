/*
 * Checks how a JSON value becomes the text shown in one language. An object is searched for a
 * usable entry, while a plain value is shown directly or as nothing. Each row is parsed and asked
 * on its own, so the order of rows does not matter.
 */
#include "launcher/gui/local_text.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher::gui {
namespace {

struct Case {
  const char* value;  // JSON text
  const char* language;
  const char* text;
};

TEST(LocalText, PicksTheLanguageThenEnglishThenTheFirstValue) {
  // Empty and null entries count as missing, so an empty "pt-BR" gives way to "Hello". First means
  // first as written: "fr" before "de" gives "Salut", where sorted keys would give "Hallo".
  const Case cases[] = {
      {R"({"es":"Hola","en":"Hello"})", "pt-BR", "Hello"},
      {R"({"es":"Hola","en":"Hello"})", "en", "Hello"},
      {R"({"es":"Hola","en":"Hello"})", "es", "Hola"},
      {R"({"es":"Hola"})", "pt-BR", "Hola"},
      {R"({"es":"Hola"})", "en", "Hola"},
      {R"({})", "en", ""},
      {R"({"pt-BR":"","en":"Hello"})", "pt-BR", "Hello"},
      {R"({"pt-BR":"Olá","en":"Hello"})", "pt-BR", "Olá"},
      {R"({"fr":"Salut","de":"Hallo"})", "es", "Salut"},
      {R"({"fr":"","en":""})", "es", ""},
      {R"({"pt-BR":7})", "pt-BR", "7"},
      {R"({"pt-BR":null,"en":"Hello"})", "pt-BR", "Hello"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_text(Json::parse(c.value), c.language), c.text)
        << c.value << " in " << c.language;
  }
}

TEST(LocalText, PlainValuesShowAsTextOrNothing) {
  // Zero, false and the empty string show nothing, and so do true and lists. Other numbers keep
  // their written form, such as 2.5.
  const Case cases[] = {
      {R"("Manutenção")", "en", "Manutenção"},
      {R"("")", "en", ""},
      {"false", "en", ""},
      {"0", "en", ""},
      {"0.0", "en", ""},
      {"12", "en", "12"},
      {"2.5", "en", "2.5"},
      {"null", "en", ""},
      {"true", "en", ""},
      {R"(["a"])", "en", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(local_text(Json::parse(c.value), c.language), c.text) << c.value;
  }
}

}  // namespace
}  // namespace pallion::launcher::gui
