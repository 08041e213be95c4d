// The start-up update check's work on a downloaded catalogue: the MD5 of its
// text, then the parse into the catalogue records, beside nlohmann's bare
// parse of the same bytes into its default document (the peer). The
// catalogue is generated: three languages, 8 campaigns of 450 questions
// with four answers each and interface texts, about 7.7 MB of compact
// JSON.
//
//   build/release/bench/catalogue/bench_catalogue --benchmark_repetitions=5
//
// The ratio to report is peer time / our time (1.0: as fast as the peer).

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "content/catalogue.h"
#include "platform/crypto/md5.h"

namespace pawnstride {
namespace {

const char* const kLanguages[] = {"en", "ro", "ar"};

// Picks words by arithmetic, so equal arguments give equal text. The step of 3 over 15 words
// repeats after five: seed 1 takes indexes 7, 10, 13, 1, 4, then 7 again. The seed must not be
// negative, or the index could be too.
std::string Sentence(int seed, int words) {
  static const char* const kWords[] = {"which",  "river",  "crosses", "the",      "capital",
                                       "oldest", "bridge", "famous",  "painter",  "museum",
                                       "quiet",  "winter", "island",  "mountain", "north"};
  std::string out;
  for (int i = 0; i < words; ++i) {
    if (i) out += ' ';
    out += kWords[(seed * 7 + i * 3) % 15];
  }
  return out;
}

// Nothing here is random, so both benchmarks and every run get the same bytes. Changing a count or
// a sentence length changes the size, and earlier timings then no longer compare.
std::string MakeCatalogue() {
  CampaignsUpdateData catalogue;
  for (int c = 0; c < 8; ++c) {
    CampaignData campaign;
    campaign.id = c + 1;
    campaign.name = "Campaign" + std::to_string(c);
    campaign.distributionModel = c % 2 ? "B2C" : "B2B";
    campaign.compatibleGames = {"QXV-Pawnstride", "Other"};
    campaign.voicesBundleLink = "http://127.0.0.1:8471/voices/";
    for (const char* lang : kLanguages) {
      CampaignTranslations t;
      t.language = lang;
      t.name = campaign.name;
      t.description = Sentence(c, 30);
      t.logo = "http://127.0.0.1:8471/media/logo_" + std::to_string(c) + ".png";
      t.backgroundImage = "http://127.0.0.1:8471/media/bg.png";
      campaign.translations.push_back(t);
    }
    // The codes 1 to 6 and their names match the category that each question below derives from q
    // % 6 + 1; change both together.
    for (int k = 1; k <= 6; ++k) {
      CharacterUpdateData ch;
      ch.name = "Category" + std::to_string(k);
      ch.code = std::to_string(k);
      ch.image = "http://127.0.0.1:8471/media/ch" + std::to_string(k) + ".png";
      for (const char* lang : kLanguages)
        ch.translations.push_back({lang, ch.name, Sentence(k, 12)});
      campaign.characters.push_back(ch);
    }
    for (int u = 0; u < 120; ++u) {
      UIUpdateData ui;
      ui.identifier = "text" + std::to_string(u);
      for (const char* lang : kLanguages) ui.translations.push_back({lang, Sentence(u, 6)});
      campaign.userInterfaceTexts.push_back(ui);
    }
    for (int q = 0; q < 450; ++q) {
      QuestionsUpdateData question;
      // Ids stay unique across campaigns while each has at most 1000 questions: campaign index 2,
      // question 17 gives 2017.
      question.id = c * 1000 + q;
      question.question = Sentence(q, 10);
      question.category.id = q % 6 + 1;
      question.category.name = "Category" + std::to_string(q % 6 + 1);
      for (const char* lang : kLanguages) {
        question.translations.push_back(
            {lang, Sentence(q, 14) + " (!*" + Sentence(q + 1, 12) + "*!)",
             "http://127.0.0.1:8471/media/q" + std::to_string(q) + ".png", std::nullopt});
        question.category.translations.push_back({lang, question.category.name});
      }
      for (int a = 0; a < 4; ++a) {
        AnswerUpdateData answer;
        answer.answer = Sentence(q + a, 3);
        // Exactly one of the four answers is correct, and its place moves with the question: q = 6
        // marks a = 2.
        answer.isCorrect = a == q % 4;
        for (const char* lang : kLanguages)
          answer.translations.push_back({lang, Sentence(q + a, 4)});
        question.answers.push_back(answer);
      }
      campaign.questions.push_back(question);
    }
    catalogue.campaigns.push_back(std::move(campaign));
  }
  return ps::json::Write(catalogue);
}

// The text is built once, on the first call. Both benchmarks call this before their timing loop,
// so generating it is never measured.
const std::string& Catalogue() {
  static const std::string text = MakeCatalogue();
  return text;
}

// Times hashing and parsing together, two passes over the text, while the peer only parses. The
// results are destroyed inside the loop in both benchmarks, so freeing memory counts as well.
void OursMd5ParseRecords(benchmark::State& state) {
  const std::string& text = Catalogue();
  for (auto _ : state) {
    std::string hash = ps::Md5Hex(text);
    auto parsed = ParseCatalogue(text);
    if (!parsed.ok()) state.SkipWithError(parsed.error.c_str());
    // Keeps the compiler from dropping work whose result is otherwise unused.
    benchmark::DoNotOptimize(hash);
    benchmark::DoNotOptimize(parsed.value.campaigns.data());
  }
  // Counts the text once per iteration, although it is read twice, so that the byte rate compares
  // directly with the peer's.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["catalogue_MB"] = static_cast<double>(text.size()) / 1e6;
}

void NlohmannBareParse(benchmark::State& state) {
  const std::string& text = Catalogue();
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(OursMd5ParseRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannBareParse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pawnstride

BENCHMARK_MAIN();
