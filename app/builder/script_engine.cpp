// The override scripts' engine, built as a module of its own that the program opens for the
// first script (see script_runner.cpp). The engine's headers come first: Qt's "slots" keyword macro breaks
// them.
#include <js/Array.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/JSON.h>
#include <js/Object.h>
#include <js/Promise.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <jsapi.h>
#include <jsfriendapi.h>

#include "builder/script_engine.h"

#include <QString>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace velmora::builder {

namespace {

// The native stack limit given to each context stays below the 16 MiB stack the runner gives its
// worker thread, which leaves room for frames outside the engine.
constexpr std::size_t kStackQuota = std::size_t{12} << 20;

// Guards context creation and self-hosted code setup in runOnThisThread; the rest of a run
// proceeds without it.
std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}

// The engine is initialised once per process; contexts are created one at a time
// because the first one must be made single-threaded.
struct Run;

// Every context alive in the process, so that the engine can be shut down in order at exit.
struct Registry {
  std::mutex mutex;
  std::condition_variable cv;
  // runs holds the contexts that can still be interrupted. live counts ContextHolders, which
  // outlast their entry in runs, so shutDownEngine waits on live.
  std::set<Run*> runs;
  int live = 0;
  // Set by shutDownEngine; from then on no new context may be created.
  bool closing = false;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static destructor
  return *r;
}

void shutDownEngine();

void ensureEngine() {
  static std::once_flag once;
  // If JS_Init fails, the BuildError leaves call_once without marking the flag, so a later call
  // tries again.
  std::call_once(once, [] {
    if (!JS_Init()) throw BuildError("the script engine could not be initialised");
    // The engine's static state must be torn down before the C++ statics its helper
    // threads use, or the process crashes on its way out.
    std::atexit(shutDownEngine);
  });
}

// done ends the watchdog. The other three flags record why the interrupt callback stopped the
// script, and pendingErrorText reads them to choose the message.
struct Run {
  std::mutex mutex;
  std::condition_variable cv;
  JSContext* cx = nullptr;
  bool done = false;
  bool timedOut = false;
  bool overMemory = false;
  bool closing = false;
};

// Stops running scripts, waits a little for their contexts to go, then shuts the engine down.
void shutDownEngine() {
  Registry& reg = registry();
  std::unique_lock lock(reg.mutex);
  reg.closing = true;
  for (Run* run : reg.runs) {
    std::lock_guard runLock(run->mutex);
    run->closing = true;
    JS_RequestInterruptCallback(run->cx);
  }
  // JS_ShutDown runs only if every context is gone within two seconds; otherwise the engine is
  // left running.
  if (reg.cv.wait_for(lock, std::chrono::seconds(2), [&] { return reg.live == 0; })) JS_ShutDown();
}

// Resident size of the process, or 0 where it cannot be read. The engine's own
// limit covers its collected heap only; buffers such as array elements are
// allocated outside it, so the watchdog also looks at the process as a whole.
std::size_t residentBytes() {
#ifdef __linux__
  // The second field of statm is the resident size in pages, turned into bytes with the page size.
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long size = 0, resident = 0;
    const int n = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (n == 2) return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  }
#endif
  return 0;
}

// The watchdog and shutDownEngine set a flag under the run's mutex and then request this callback,
// which runs on the script's own thread.
bool interruptCallback(JSContext* cx) {
  auto* run = static_cast<Run*>(JS_GetContextPrivate(cx));
  std::lock_guard lock(run->mutex);
  return !run->timedOut && !run->overMemory && !run->closing;  // false ends it without a catchable exception
}

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr,
                              nullptr};

// Counts the context in live from before it is created until after it is destroyed, and refuses to
// start once the engine is closing.
struct ContextHolder {
  JSContext* cx = nullptr;
  ContextHolder() {
    std::lock_guard lock(registry().mutex);
    if (registry().closing) throw BuildError("the application is closing");
    ++registry().live;
  }
  ~ContextHolder() {
    if (cx) JS_DestroyContext(cx);
    std::lock_guard lock(registry().mutex);
    --registry().live;
    registry().cv.notify_all();
  }
};

// 1500 ms gives "1.5 s". For 50 ms, frac 50 is padded through 1050 to "050" and trimmed to "05",
// giving "0.05 s". 10000 ms gives "10 s".
std::string secondsText(std::chrono::milliseconds ms) {
  const auto whole = ms.count() / 1000, frac = ms.count() % 1000;
  std::string s = std::to_string(whole);
  if (frac) {
    std::string f = std::to_string(frac + 1000).substr(1);
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s + " s";
}

// With no pending exception, the script was ended by the interrupt callback or by the engine
// itself, and the flags tell which. Otherwise the exception becomes the message, with its line
// number added when known.
std::string pendingErrorText(JSContext* cx, const Run& run, std::chrono::milliseconds limit) {
  if (!JS_IsExceptionPending(cx)) {
    if (run.timedOut) return kTimedOutText + secondsText(limit) + " and was stopped";
    if (run.overMemory) return "the override script used too much memory and was stopped";
    if (run.closing) return "the override script was stopped because the application is closing";
    return "the override script was stopped (out of memory)";
  }
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) return "the override script failed";
  JS::ErrorReportBuilder report(cx);
  if (!report.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
    JS_ClearPendingException(cx);
    return "the override script failed";
  }
  std::string text = report.toStringResult() ? report.toStringResult().c_str() : "the override script failed";
  if (const JSErrorReport* r = report.report(); r && r->lineno > 0)
    text += " (line " + std::to_string(r->lineno) + ")";
  return text;
}

// Gives nullptr to accept a plain object and a description of anything else for the error text.
// Promises and functions are checked before the builtin class.
const char* kindOf(JSContext* cx, JS::HandleValue v) {
  if (v.isUndefined()) return "undefined";
  if (v.isNull()) return "null";
  if (v.isBoolean()) return "a boolean";
  if (v.isNumber()) return "a number";
  if (v.isString()) return "a text";
  if (v.isSymbol()) return "a symbol";
  if (v.isBigInt()) return "a big integer";
  JS::RootedObject obj(cx, &v.toObject());
  if (JS::IsPromiseObject(obj)) return "a promise (main is not awaited)";
  if (JS::IsCallable(obj)) return "a function";
  js::ESClass cls;
  if (!JS::GetBuiltinClass(cx, obj, &cls)) return "an unknown value";
  switch (cls) {
    case js::ESClass::Object:
      return nullptr;  // a plain object: accepted
    case js::ESClass::Array:
      return "an array";
    default:
      return "an object that is not a plain map";
  }
}

// JS_Stringify hands over the JSON text in UTF-16 chunks. Each chunk is appended to the string
// passed as data, and returning true lets the output continue.
bool appendUtf16(const char16_t* buf, uint32_t len, void* data) {
  static_cast<std::u16string*>(data)->append(buf, len);
  return true;
}

std::string toUtf8(const std::u16string& s) {
  const QByteArray bytes = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

Json runOnThisThread(const std::string& script, Json config, const ScriptLimits& limits) {
  ensureEngine();
  // A missing or null proxy-providers becomes an empty map, so main always receives one.
  if (auto it = config.find("proxy-providers"); it == config.end() || it->is_null())
    config["proxy-providers"] = Json::object();
  std::string source = "      ";
  source += script;
  source += "\n      main(";
  // With replace, invalid UTF-8 in the map is substituted instead of making dump throw.
  source += config.dump(-1, ' ', false, Json::error_handler_t::replace);
  config = Json();  // the text holds it now
  source += ")\n    ";

  // Declared before run and listed, so it is destroyed after them: the context leaves the registry
  // before JS_DestroyContext, and shutDownEngine never interrupts a destroyed context.
  ContextHolder holder;
  {
    std::lock_guard lock(engineMutex());
    // heapBytes is clamped before the 32-bit cast so a larger value cannot wrap; the collector
    // limit below uses the same clamp.
    const auto heap = static_cast<uint32_t>(std::min<std::size_t>(limits.heapBytes, 0xFFF00000u));
    holder.cx = JS_NewContext(heap);
    if (!holder.cx) throw BuildError("the script engine could not start");
    if (!JS::InitSelfHostedCode(holder.cx)) throw BuildError("the script engine could not start");
  }
  JSContext* cx = holder.cx;
  JS_SetGCParameter(cx, JSGC_MAX_BYTES,
                    static_cast<uint32_t>(std::min<std::size_t>(limits.heapBytes, 0xFFF00000u)));
  JS_SetNativeStackQuota(cx, kStackQuota);

  Run run;
  run.cx = cx;
  JS_SetContextPrivate(cx, &run);
  struct Listed {
    Run* run;
    explicit Listed(Run* r) : run(r) {
      std::lock_guard lock(registry().mutex);
      registry().runs.insert(run);
    }
    ~Listed() {
      std::lock_guard lock(registry().mutex);
      registry().runs.erase(run);
    }
  } listed(&run);
  JS_AddInterruptCallback(cx, interruptCallback);

  // Wakes every 50 ms, or at the deadline, to check time and resident growth. It stops the run
  // once the resident size has grown by more than heapBytes since the start; an unreadable size of
  // 0 turns that check off.
  std::thread watchdog([&run, cx, limit = limits.timeLimit, heap = limits.heapBytes] {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::size_t baseline = residentBytes();
    std::unique_lock lock(run.mutex);
    while (!run.done) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) {
        run.timedOut = true;
      } else {
        const std::size_t rss = residentBytes();
        if (baseline && rss > baseline && rss - baseline > heap) run.overMemory = true;
      }
      if (run.timedOut || run.overMemory) {
        JS_RequestInterruptCallback(cx);  // the context stays alive while the lock is held
        return;
      }
      run.cv.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
  });
  // Must run on every path after the watchdog starts: the thread refers to run, and a std::thread
  // that is still joinable when destroyed ends the process.
  auto stopWatchdog = [&] {
    {
      std::lock_guard lock(run.mutex);
      run.done = true;
    }
    run.cv.notify_all();
    if (watchdog.joinable()) watchdog.join();
  };

  std::string error;
  std::u16string jsonText;
  {
    JS::RealmOptions options;
    JS::RootedObject global(cx,
                            JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global) {
      stopWatchdog();
      throw BuildError("the script engine could not start");
    }
    JSAutoRealm realm(cx, global);
    JS::CompileOptions compile(cx);
    compile.setFileAndLine("override", 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    JS::RootedValue result(cx);
    if (!text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx, compile, text, &result)) {
      error = pendingErrorText(cx, run, limits.timeLimit);
    } else if (const char* kind = kindOf(cx, result)) {
      error = std::string("TypeError: main must return a plain object, but returned ") + kind;
    } else {
      JS::RootedObject obj(cx, &result.toObject());
      if (!JS_Stringify(cx, &result, nullptr, JS::NullHandleValue, appendUtf16, &jsonText))
        error = pendingErrorText(cx, run, limits.timeLimit);
    }
  }
  stopWatchdog();
  if (!error.empty()) throw BuildError(error);
  try {
    return Json::parse(toUtf8(jsonText));
  } catch (const std::exception& e) {
    throw BuildError(std::string("the override script's result could not be read: ") + e.what());
  }
}
}  // namespace

}  // namespace velmora::builder

// Exported with C linkage so the runner can look it up by name in the opened module. Every
// exception is caught here and turned into false plus error text, so none crosses the module
// boundary.
extern "C" Q_DECL_EXPORT bool velmoraRunScript(const std::string& script, velmora::builder::Json& config,
                                               const velmora::builder::ScriptLimits& limits,
                                               std::string& error) {
  try {
    config = velmora::builder::runOnThisThread(script, std::move(config), limits);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "the override script failed";
  }
  return false;
}
