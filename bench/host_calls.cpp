// What a script pays per call in the substitute host: a Get and a Set of a
// direct row through a property handle, and the host's dispatch of the
// Collision, NextFrame and PaintTile events the plug-in raises, each to a
// script handler that does almost nothing. The events are raised as the
// plug-in raises them: through the function GetEventInstance answers.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/host.h"
#include "module/plugin/registration.h"

namespace {

struct Stage {
  HostObject window = nullptr, surface = nullptr, sprite1 = nullptr, sprite2 = nullptr;
  HostObject picture = nullptr, graphics = nullptr;
  int calls = 0;

  Stage() {
    host::Reset();
    host::StartModule(&RegisterClasses);
    window = host::NewWindow(256, 192);
    surface = host::AddControl(window, "SpriteSurface", 0, 0, 256, 192);
    host::OnNextFrame(surface, [this] { calls++; });
    host::OnPaintTile(surface, [this](HostObject, int, int) { calls++; });
    host::OnCollision(surface, [this](HostObject, HostObject) { calls++; });
    host::OpenWindow(window);
    sprite1 = host::NewInstance("Sprite");
    sprite2 = host::NewInstance("Sprite");
    picture = host::NewPicture(64, 64);
    auto graphicsOf = reinterpret_cast<pluginPictureGraphicsGetterFn>(
        host::Resolve("pluginPictureGraphicsGetter"));
    graphics = graphicsOf(picture);
  }

  // The handler GetEventInstance answers for the surface's event.
  void* Handler(const char* event) const {
    const host::ClassInfo* c = host::FindClass("SpriteSurface");
    auto find = reinterpret_cast<GetEventInstanceFn>(host::Resolve("GetEventInstance"));
    for (const host::EventInfo& e : c->events) {
      if (e.declaration.compare(0, std::string(event).size(), event) == 0) {
        return find(surface, e.token);
      }
    }
    return nullptr;
  }
};

void SetDirect(benchmark::State& state) {
  Stage stage;
  const host::Property x = host::FindProperty("Sprite", "X");
  int32_t value = 0;
  for (auto _ : state) host::Set(stage.sprite1, x, value++);
  if (!host::LedgerErrors().empty()) state.SkipWithError("ledger errors");
}
BENCHMARK(SetDirect);

// A Set of each of many sprites in turn, as a frame of a busy scene moves
// them: the handles must be found as fast among thousands as among two.
void SetAcrossSprites(benchmark::State& state) {
  Stage stage;
  const host::Property x = host::FindProperty("Sprite", "X");
  std::vector<HostObject> sprites;
  for (int64_t i = 0; i < state.range(0); i++) sprites.push_back(host::NewInstance("Sprite"));
  int32_t value = 0;
  for (auto _ : state) {
    for (HostObject s : sprites) host::Set(s, x, value++);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  if (!host::LedgerErrors().empty()) state.SkipWithError("ledger errors");
}
BENCHMARK(SetAcrossSprites)->Arg(1000)->Arg(10000);

void GetDirect(benchmark::State& state) {
  Stage stage;
  const host::Property x = host::FindProperty("Sprite", "X");
  for (auto _ : state) benchmark::DoNotOptimize(host::Get(stage.sprite1, x).i);
  if (!host::LedgerErrors().empty()) state.SkipWithError("ledger errors");
}
BENCHMARK(GetDirect);

void Collision(benchmark::State& state) {
  Stage stage;
  auto raise = reinterpret_cast<CollisionHandler>(stage.Handler("Collision"));
  for (auto _ : state) raise(stage.surface, stage.sprite1, stage.sprite2);
  if (stage.calls != static_cast<int>(state.iterations())) state.SkipWithError("calls lost");
}
BENCHMARK(Collision);

void NextFrame(benchmark::State& state) {
  Stage stage;
  auto raise = reinterpret_cast<NextFrameHandler>(stage.Handler("NextFrame"));
  for (auto _ : state) raise(stage.surface);
  if (stage.calls != static_cast<int>(state.iterations())) state.SkipWithError("calls lost");
}
BENCHMARK(NextFrame);

void PaintTile(benchmark::State& state) {
  Stage stage;
  auto raise = reinterpret_cast<PaintTileHandler>(stage.Handler("PaintTile"));
  for (auto _ : state) raise(stage.surface, stage.graphics, 1, 2);
  if (stage.calls != static_cast<int>(state.iterations())) state.SkipWithError("calls lost");
}
BENCHMARK(PaintTile);

}  // namespace

BENCHMARK_MAIN();
