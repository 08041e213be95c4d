// A language switch to Arabic on a main scene's worth of interface texts:
// 160 texts on 8 canvases (a mix of the sample campaign's Arabic interface
// texts, questions, explanations and answers, in boxes of 300 to 900
// units), each with its right-to-left translator and display copy. One
// iteration gives every source a new Arabic text and runs every fix, as the
// translators do on the fixed step after the switch.
// Report side by side:
//   Rtl/FixAllTexts        the whole switch; goal: within one frame (16.7 ms)
//   Rtl/LayOutAllTexts     the same texts set and laid out with no fix (the
//                          work a left-to-right switch costs), for the ratio
//   Rtl/ShapeAllTexts      the letter shaping alone
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/scene/device.h"
#include "platform/scene/object.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"
#include "presentation/rtl/arabic_shaper.h"
#include "presentation/rtl/arabic_texts.h"
#include "presentation/rtl/arabic_translator_ctrl.h"

namespace {

constexpr int kCanvases = 8;
constexpr int kTextsPerCanvas = 20;

const std::vector<std::string> kArabic = {
    "باونسترايد",
    "دورك! ارمِ النرد.",
    "يلعب دوره الآن.",
    "يجيب عن سؤال.",
    "في انتظار رد الخادم...",
    "جارٍ تنزيل التحديثات...",
    "جارٍ تنزيل نصوص الواجهة...",
    "جارٍ تنزيل الشخصيات...",
    "جارٍ تنزيل النصائح...",
    "جارٍ تنزيل الأسئلة...",
    "جارٍ تنزيل الصور ومقاطع الفيديو...",
    "اكتمل التنزيل.",
    "المحتوى الجديد جاهز. أعد تشغيل اللعبة لاستخدامه.",
    "حُذف المحتوى المحفوظ. أعد تشغيل اللعبة للعودة إلى الأسئلة المضمّنة.",
    "جاهزة للعب.",
    "تعذّر إكمال التحديث.",
    "تحقق من اتصالك وحاول مرة أخرى.",
    "قرأت شروط الاستخدام وسياسة الخصوصية وأوافق عليهما.",
    "أي نهر يمر عبر فيينا؟",
    "يمر نهر الدانوب عبر فيينا وبراتيسلافا وبودابست وبلغراد في طريقه إلى البحر الأسود.",
    "نهر الراين",
    "نهر الإلبه",
    "نهر الدانوب",
    "نهر فلتافا",
    "ما أكبر محيط على الأرض؟",
    "يغطي المحيط الهادئ نحو ثلث سطح الأرض.",
    "المحيط الأطلسي",
    "المحيط الهندي",
    "المحيط الهادئ",
    "المحيط المتجمد الشمالي",
    "ما عاصمة أستراليا؟",
    "بُنيت كانبرا لتكون العاصمة، حلًّا وسطًا بين سيدني وملبورن.",
    "سيدني",
    "ملبورن",
    "كانبرا",
    "بيرث",
    "في أي قارة تقع الصحراء الكبرى؟",
    "تغطي الصحراء الكبرى جزءًا كبيرًا من شمال أفريقيا.",
    "آسيا",
    "أفريقيا",
    "أمريكا الجنوبية",
    "أستراليا"};

class MainScene {
 public:
  MainScene() : device_(time_, {}), fonts_(device_.log()) {
    fonts_.RegisterSystemFonts();
    ui_.screen().SetSize(1080, 1920);
    device_.settings().SetString("SelectedLanguagePrefs", "ar");
    ps::Device::CurrentScope scope(device_);
    ctrl_ = device_.CreateObject("ArabicTranslatorCtrl")
                ->AddComponent<pawnstride::ArabicTranslatorCtrl>();
    for (int c = 0; c < kCanvases; ++c) {
      ps::GameObject* canvas = ps::ui::CreateUiObject(device_, "Canvas" + std::to_string(c));
      canvas->AddComponent<ps::ui::Canvas>();
      for (int t = 0; t < kTextsPerCanvas; ++t) {
        const int i = c * kTextsPerCanvas + t;
        ps::GameObject* o = ps::ui::CreateUiObject(device_, "Text" + std::to_string(i), canvas);
        auto* rt = o->GetComponent<ps::ui::RectTransform>();
        rt->sizeDelta = {300.0f + static_cast<float>((i * 97) % 600), 200.0f};
        auto* text = o->AddComponent<ps::ui::Text>();
        text->fontSize = 28 + i % 12;
        text->verticalOverflow = ps::VerticalOverflow::Overflow;
        text->text = kArabic[static_cast<std::size_t>(i) % kArabic.size()];
        ctrl_->AttachAutoUpd(*text, false);
        sources_.push_back(text);
        translators_.push_back(o->GetComponent<pawnstride::ArabicAutoUpdateText>());
      }
    }
  }

  // Generation g gives text i the sample text i + g, so every iteration
  // changes every text.
  void Switch(int generation) {
    ps::Device::CurrentScope scope(device_);
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      sources_[i]->text = kArabic[(i + static_cast<std::size_t>(generation)) % kArabic.size()];
      translators_[i]->Text = sources_[i]->text;
      translators_[i]->FixTextForUI();
    }
  }
  void LayOut(int generation) {
    for (std::size_t i = 0; i < sources_.size(); ++i) {
      sources_[i]->text = kArabic[(i + static_cast<std::size_t>(generation)) % kArabic.size()];
      benchmark::DoNotOptimize(sources_[i]->lineCount());
    }
  }

 private:
  ps::Time time_;
  ps::Device device_;
  ps::TtfFontCache fonts_;
  ps::ui::UiSystem ui_{device_, {&fonts_, nullptr, nullptr}};
  pawnstride::ArabicTranslatorCtrl* ctrl_ = nullptr;
  std::vector<ps::ui::Text*> sources_;
  std::vector<pawnstride::ArabicAutoUpdateText*> translators_;
};

void FixAllTexts(benchmark::State& state) {
  MainScene scene;
  int generation = 1;
  for (auto _ : state) scene.Switch(generation++);
  state.counters["texts"] = kCanvases * kTextsPerCanvas;
}
BENCHMARK(FixAllTexts)->Name("Rtl/FixAllTexts")->Unit(benchmark::kMillisecond);

void LayOutAllTexts(benchmark::State& state) {
  MainScene scene;
  int generation = 1;
  for (auto _ : state) scene.LayOut(generation++);
}
BENCHMARK(LayOutAllTexts)->Name("Rtl/LayOutAllTexts")->Unit(benchmark::kMillisecond);

void ShapeAllTexts(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kCanvases * kTextsPerCanvas; ++i) {
      benchmark::DoNotOptimize(pawnstride::ShapeArabic(
          kArabic[static_cast<std::size_t>(i) % kArabic.size()], false, false));
    }
  }
}
BENCHMARK(ShapeAllTexts)->Name("Rtl/ShapeAllTexts")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
