/*
 * Builds one screen of interface elements in code and runs it frame by frame. Build sets up fonts,
 * input, an optional window with sound, the interface and the tweens, then BuildScreen lays out
 * the objects and gives DemoScreen references to those it reads later. Its Update refreshes the
 * ring and the status line and, when headless, also performs a short fixed script and quits the
 * device. Finish draws the screen once more for the screenshot, so the Demo object has to outlive
 * the loop.
 */
#include "app/demo_ui.h"

#include <cmath>
#include <string>

#include "platform/audio/sdl/mixer_backend.h"
#include "platform/input/input.h"
#include "platform/input/sdl/sdl_input_source.h"
#include "platform/render/sdl/sdl_renderer.h"
#include "platform/render/software_renderer.h"
#include "platform/scene/object.h"
#include "platform/sound/sound.h"
#include "platform/text/ttf_font_cache.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

namespace ps::app {
namespace {

// The window, the input source and the interface's screen all take this one size, and the fixed
// offsets in BuildScreen are laid out for it.
constexpr int kWidth = 720;
constexpr int kHeight = 480;

// A short falling beep, 16-bit mono.
std::shared_ptr<const AudioClip> Beep() {
  auto clip = std::make_shared<AudioClip>();
  clip->name = "beep";
  clip->sampleRate = 22050;
  clip->channels = 1;
  // Multiplies before dividing to stay in whole numbers: 22050 * 15 / 100 gives 3307 frames, about
  // 0.15 seconds.
  const int frames = clip->sampleRate * 15 / 100;
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / clip->sampleRate;
    // Falls in a straight line from 1 to almost 0, so the clip fades out and does not end in a
    // click.
    const double envelope = 1.0 - static_cast<double>(i) / frames;
    // The pitch heard is the rate of change of the phase, 880 - 600t, so it slides from 880 Hz to
    // about 790 Hz at the end. The peak of 9000 stays well inside the 16-bit range.
    clip->samples.push_back(static_cast<std::int16_t>(std::lround(
        9000.0 * envelope * std::sin(2.0 * 3.14159265358979 * (880.0 - 300.0 * t) * t))));
  }
  return clip;
}

// Four coloured quarters and a white disc: a small board emblem.
std::shared_ptr<Texture> Emblem() {
  const Rgba8 quarters[4] = {
      {46, 170, 80, 255}, {240, 200, 40, 255}, {50, 110, 220, 255}, {220, 60, 60, 255}};
  ps::Image image(96, 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 96; ++x) {
      // The row half adds 0 or 2 and the column half 0 or 1: x = 60, y = 10 gives index 1, the
      // yellow quarter.
      const int q = (y < 48 ? 0 : 2) + (x < 48 ? 0 : 1);
      const int dx = x - 48, dy = y - 48;
      // Comparing squares avoids a root; the disc has a radius of 18 pixels around (48, 48).
      image.Set(x, y, dx * dx + dy * dy < 18 * 18 ? kWhite : quarters[q]);
    }
  return Texture::Create(std::move(image), "emblem");
}

// Sets both anchors and the pivot to the same point, so the position is the distance from that
// point of the parent to the same point of the object, and sizeDelta is its plain size. Anchor {1,
// 1} with {-40, -110} puts the upper right corner 40 left of and 110 below the parent's. The
// object must already have a RectTransform.
ui::RectTransform* Place(GameObject* o, ui::Vec2 anchor, ui::Vec2 position, ui::Vec2 size) {
  auto* rt = o->GetComponent<ui::RectTransform>();
  rt->anchorMin = rt->anchorMax = rt->pivot = anchor;
  rt->anchoredPosition = position;
  rt->sizeDelta = size;
  return rt;
}

ui::Text* Label(Device& d, GameObject* parent, std::string text, int size, ui::Color color) {
  GameObject* o = ui::CreateUiObject(d, "Label", parent);
  auto* rt = o->GetComponent<ui::RectTransform>();
  rt->anchorMin = {0, 0};
  rt->anchorMax = {1, 1};
  // With the anchors stretched over the parent, sizeDelta is a difference: a label on the 220 wide
  // button is 204 wide and as high as the button.
  rt->sizeDelta = {-16, 0};
  auto* t = o->AddComponent<ui::Text>();
  t->text = std::move(text);
  t->fontSize = size;
  t->color = color;
  t->alignment = TextAnchor::MiddleCenter;
  // Lets taps pass through the text to the button or field it lies on.
  t->raycastTarget = false;
  return t;
}

// Per frame: the countdown ring, the status line, quitting, and the
// headless script.
class DemoScreen : public Component {
 public:
  // These three are owned by Demo. BuildScreen must set them before the first Update, which uses
  // input without a null check.
  ui::UiSystem* ui = nullptr;
  InputSystem* input = nullptr;
  tween::TweenSystem* tweens = nullptr;
  bool scripted = false;
  Ref<ui::Image> ring;
  Ref<ui::Text> status;
  Ref<ui::Text> paragraph;
  Ref<ui::Text> title;
  Ref<ui::InputField> field;
  Ref<ui::Button> button;
  int clicks = 0;

  void Update() override {
    if (input->quitRequested()) device().Quit();
    // Runs from full to empty and jumps back to full every five seconds: at 6.25 s, 1.25 of 5 has
    // passed and the fill is 0.75.
    if (auto* r = ring.get())
      r->fillAmount = 1.0f - static_cast<float>(std::fmod(time().time(), 5.0) / 5.0);
    if (auto* s = status.get())
      s->text = "clicks " + std::to_string(clicks) + "   name \"" + (field ? field->text() : "") +
                "\"   wrapped lines " + std::to_string(paragraph ? paragraph->lineCount() : 0) +
                "   best-fit title " + std::to_string(title ? title->fontSizeUsedForBestFit() : 0) +
                " px";
    if (!scripted) return;
    // The switch sees the count before it is raised, so the first frame falls to the default and
    // does nothing. The field is tapped on the second frame, ahead of the typing on the third, and
    // the button on the fourth.
    switch (step_++) {
      case 1:
        ui->TapObject(field->gameObject());
        break;
      case 2:
        input->TypeText("Ada Lovelace");
        break;
      case 3:
        ui->TapObject(button->gameObject());
        break;
      default:
        // The count is already raised here, so the seventh Update is the first that can quit.
        // Waiting for the tweens lets the button's punch end, so the screenshot shows it at its
        // resting size.
        if (step_ > 6 && tweens->activeCount() == 0) device().Quit();
        break;
    }
  }

 private:
  int step_ = 0;
};

class Demo final : public DemoUi {
 public:
  Demo(Device& device, const Options& options) : device_(device), options_(options) {}

  bool Build() {
    Log& log = device_.log();
    fonts_ = std::make_unique<TtfFontCache>(log);
    if (!fonts_->ok() || !fonts_->RegisterSystemFonts()) {
      log.Error("demo-ui: the system fonts are missing");
      return false;
    }
    // The software renderer stands unless a window replaces it below.
    Renderer* renderer = &software_;
    input_ = std::make_unique<InputSystem>(device_);
    if (!options_.headless) {
      window_ = SdlRenderer::CreateWindow("Pawnstride interface demo", kWidth, kHeight, log);
      if (!window_) return false;
      renderer = window_.get();
      sdlInput_ = std::make_unique<SdlInputSource>(kWidth, kHeight);
      input_->AddSource(sdlInput_.get());
      // Sound is optional: without a mixer the setup goes on, whereas a missing window ends it.
      if (auto mixer = MixerAudioBackend::Create(log))
        DeviceAudio::Of(device_).UseBackend(std::move(mixer));
    }
    ui_ = std::make_unique<ui::UiSystem>(device_,
                                         ui::UiBackends{fonts_.get(), renderer, input_.get()});
    ui_->screen().SetSize(kWidth, kHeight);
    ui_->screen().keepScreenOn = true;
    ui_->clearColor = {12, 14, 24, 255};
    tweens_ = std::make_unique<tween::TweenSystem>(device_);
    // Comes last because the screen copies the plain pointers of the interface, input and tween
    // systems, which must exist by now.
    BuildScreen();
    return true;
  }

  bool Finish() override {
    // Not asking for a screenshot counts as success.
    if (options_.screenshot.empty()) return true;
    std::string error;
    const ps::Image frame = ui_->DrawAndCapture();
    if (frame.empty() || !SavePngFile(frame, options_.screenshot, &error)) {
      device_.log().Error("demo-ui: screenshot " + options_.screenshot + " not written: " + error);
      return false;
    }
    device_.log().Info("demo-ui: screenshot written to " + options_.screenshot);
    return true;
  }

 private:
  void BuildScreen() {
    Device& d = device_;
    GameObject* canvas = ui::CreateUiObject(d, "DemoCanvas");
    canvas->AddComponent<ui::Canvas>();
    auto* screen = canvas->AddComponent<DemoScreen>();
    screen->ui = ui_.get();
    screen->input = input_.get();
    screen->tweens = tweens_.get();
    screen->scripted = options_.headless;

    auto* background = ui::CreateUiObject(d, "Background", canvas);
    Place(background, {0, 0}, {0, 0}, {kWidth, kHeight});
    background->AddComponent<ui::Image>()->color = {0.09f, 0.11f, 0.18f, 1};

    auto* titleObject = ui::CreateUiObject(d, "Title", canvas);
    Place(titleObject, {0.5f, 1}, {0, -16}, {680, 64});
    auto* title = titleObject->AddComponent<ui::Text>();
    title->text = "Pawnstride <color=#ffcc33>interface</color> demo";
    title->fontStyle = FontStyle::Bold;
    title->alignment = TextAnchor::MiddleCenter;
    // The font size is fitted to the 680 by 64 box within the two limits below; the status line
    // shows the size that was chosen.
    title->resizeTextForBestFit = true;
    title->resizeTextMinSize = 10;
    title->resizeTextMaxSize = 80;
    screen->title = Ref<ui::Text>(title);

    auto* emblem = ui::CreateUiObject(d, "Emblem", canvas);
    Place(emblem, {0, 1}, {40, -110}, {200, 150});
    auto* image = emblem->AddComponent<ui::Image>();
    image->sprite = Sprite(Emblem());
    // Keeps the square emblem square: in the 200 by 150 box it is drawn 150 by 150.
    image->preserveAspect = true;

    auto* ringObject = ui::CreateUiObject(d, "Countdown", canvas);
    Place(ringObject, {0, 1}, {250, -110}, {70, 70});
    auto* ring = ringObject->AddComponent<ui::Image>();
    ring->type = ui::Image::Type::Filled;
    ring->fillMethod = ui::Image::FillMethod::Radial360;
    ring->color = {1.0f, 0.8f, 0.2f, 1};
    screen->ring = Ref<ui::Image>(ring);

    auto* box = ui::CreateUiObject(d, "TextBox", canvas);
    Place(box, {1, 1}, {-40, -110}, {330, 200});
    box->AddComponent<ui::Image>()->color = {0.16f, 0.19f, 0.3f, 1};
    auto* paragraph = Label(d, box,
                            "A wrapped text: every roll of the dice asks a question first. "
                            "<b>Answer right</b> and move a pin; answer wrong and the turn "
                            "passes. <color=#7fd1ff>Colours</color> and <size=22>sizes</size> "
                            "come from tags.",
                            18, {0.92f, 0.94f, 1, 1});
    paragraph->alignment = TextAnchor::UpperLeft;
    // Replaces the label's inset with one on both axes, so the 330 by 200 box leaves 310 by 180
    // for the text.
    paragraph->rectTransform()->sizeDelta = {-20, -20};
    screen->paragraph = Ref<ui::Text>(paragraph);

    auto* buttonObject = ui::CreateUiObject(d, "PlayButton", canvas);
    Place(buttonObject, {0, 0}, {40, 110}, {220, 60});
    // The punch scales around the pivot, so it moves from the corner to the centre. The position
    // has to follow for the button to stay put: {40, 110} plus half of {220, 60} is {150, 140}.
    buttonObject->GetComponent<ui::RectTransform>()->pivot = {0.5f, 0.5f};
    buttonObject->GetComponent<ui::RectTransform>()->anchoredPosition = {150, 140};
    auto* buttonImage = buttonObject->AddComponent<ui::Image>();
    buttonImage->color = {0.18f, 0.62f, 0.34f, 1};
    auto* button = buttonObject->AddComponent<ui::Button>();
    button->targetGraphic = Ref<ui::Graphic>(buttonImage);
    Label(d, buttonObject, "Play sound", 24, ui::Color::White())->fontStyle = FontStyle::Bold;
    auto* sound = buttonObject->AddComponent<SoundSource>();
    auto beep = Beep();
    auto* rt = buttonObject->GetComponent<ui::RectTransform>();
    // The captured beep is shared, so the one clip made here lives on for every click. The other
    // captures are plain pointers to components on the canvas and its button.
    button->onClick.AddListener(screen, [screen, sound, beep, rt] {
      ++screen->clicks;
      sound->PlayOneShot(beep);
      // Ends a punch that is still running, so that quick clicks do not set two tweens on the same
      // scale.
      tween::TweenSystem::Of(rt->device())->Kill(*rt, true);
      tween::PunchScale(*rt, {0.15f, 0.15f, 0}, 0.4, 6, 0.6f);
    });
    screen->button = Ref<ui::Button>(button);

    auto* fieldObject = ui::CreateUiObject(d, "NameField", canvas);
    Place(fieldObject, {0, 0}, {300, 110}, {380, 60});
    fieldObject->AddComponent<ui::Image>()->color = {0.96f, 0.96f, 0.98f, 1};
    auto* field = fieldObject->AddComponent<ui::InputField>();
    field->characterLimit = 24;
    field->contentType = ui::InputField::ContentType::Name;
    auto* shown = Label(d, fieldObject, "", 24, {0.08f, 0.08f, 0.12f, 1});
    shown->alignment = TextAnchor::MiddleLeft;
    auto* hint = Label(d, fieldObject, "Type your name", 24, {0.55f, 0.55f, 0.6f, 1});
    hint->alignment = TextAnchor::MiddleLeft;
    hint->fontStyle = FontStyle::Italic;
    field->textComponent = Ref<ui::Text>(shown);
    field->placeholder = Ref<ui::Graphic>(hint);
    screen->field = Ref<ui::InputField>(field);

    auto* statusObject = ui::CreateUiObject(d, "Status", canvas);
    Place(statusObject, {0, 0}, {20, 24}, {680, 40});
    auto* status = statusObject->AddComponent<ui::Text>();
    status->fontSize = 16;
    status->color = {0.7f, 0.75f, 0.85f, 1};
    status->alignment = TextAnchor::MiddleLeft;
    screen->status = Ref<ui::Text>(status);
  }

  Device& device_;
  Options options_;
  // Members are destroyed in reverse order, so the tweens and the interface go before the fonts,
  // renderers and input whose pointers the interface was given. Keep that order when adding
  // members.
  std::unique_ptr<TtfFontCache> fonts_;
  SoftwareRenderer software_;
  std::unique_ptr<SdlRenderer> window_;
  std::unique_ptr<InputSystem> input_;
  std::unique_ptr<SdlInputSource> sdlInput_;
  std::unique_ptr<ui::UiSystem> ui_;
  std::unique_ptr<tween::TweenSystem> tweens_;
};

}  // namespace

// Laying out the screen is the last step of Build, so a failed start has put no screen objects on
// the device.
std::unique_ptr<DemoUi> DemoUi::Start(Device& device, const Options& options) {
  auto demo = std::make_unique<Demo>(device, options);
  if (!demo->Build()) return nullptr;
  return demo;
}

}  // namespace ps::app
