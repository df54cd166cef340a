// The engine's headers come first: Qt's "slots" keyword macro breaks them.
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

#include "script_runner.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velmora::builder {

namespace {

constexpr std::size_t kWorkerStack = std::size_t{16} << 20;
constexpr std::size_t kStackQuota = std::size_t{12} << 20;

std::mutex& engineMutex() {
  static std::mutex m;
  return m;
}

// The engine is initialised once per process; contexts are created one at a time
// because the first one must be made single-threaded.
void ensureEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!JS_Init()) throw BuildError("the script engine could not be initialised");
  });
}

struct Run {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  bool timedOut = false;
};

bool interruptCallback(JSContext* cx) {
  auto* run = static_cast<Run*>(JS_GetContextPrivate(cx));
  std::lock_guard lock(run->mutex);
  return !run->timedOut;  // false ends the script without a catchable exception
}

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

struct ContextHolder {
  JSContext* cx = nullptr;
  ~ContextHolder() {
    if (cx) JS_DestroyContext(cx);
  }
};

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

std::string pendingErrorText(JSContext* cx, const Run& run, std::chrono::milliseconds limit) {
  if (!JS_IsExceptionPending(cx)) {
    if (run.timedOut) return "the override script ran longer than " + secondsText(limit) + " and was stopped";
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
    case js::ESClass::Object: return nullptr;  // a plain object: accepted
    case js::ESClass::Array: return "an array";
    default: return "an object that is not a plain map";
  }
}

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
  if (auto it = config.find("proxy-providers"); it == config.end() || it->is_null())
    config["proxy-providers"] = Json::object();
  std::string source = "      ";
  source += script;
  source += "\n      main(";
  source += config.dump(-1, ' ', false, Json::error_handler_t::replace);
  config = Json();  // the text holds it now
  source += ")\n    ";

  ContextHolder holder;
  {
    std::lock_guard lock(engineMutex());
    const auto heap = static_cast<uint32_t>(std::min<std::size_t>(limits.heapBytes, 0xFFF00000u));
    holder.cx = JS_NewContext(heap);
    if (!holder.cx) throw BuildError("the script engine could not start");
    if (!JS::InitSelfHostedCode(holder.cx)) throw BuildError("the script engine could not start");
  }
  JSContext* cx = holder.cx;
  JS_SetGCParameter(cx, JSGC_MAX_BYTES, static_cast<uint32_t>(std::min<std::size_t>(limits.heapBytes, 0xFFF00000u)));
  JS_SetNativeStackQuota(cx, kStackQuota);
  js::UseInternalJobQueues(cx);  // async functions need a queue; it is never drained

  Run run;
  JS_SetContextPrivate(cx, &run);
  JS_AddInterruptCallback(cx, interruptCallback);

  std::thread watchdog([&run, cx, limit = limits.timeLimit] {
    std::unique_lock lock(run.mutex);
    if (!run.cv.wait_for(lock, limit, [&] { return run.done; })) {
      run.timedOut = true;
      JS_RequestInterruptCallback(cx);  // the context stays alive while the lock is held
    }
  });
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
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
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

QThreadPool& scriptPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;  // lives for the process, like the engine
    p->setStackSize(static_cast<uint>(kWorkerStack));
    p->setMaxThreadCount(2);
    p->setExpiryTimeout(30'000);
    return p;
  }();
  return *pool;
}

}  // namespace

Json evaluateScript(const std::string& script, Json config, const ScriptLimits& limits) {
  // Always on a pool thread: the stack quota given to the engine must match a real stack.
  ConfigOutcome out = handleEvaluate(QString::fromStdString(script), std::move(config), limits).result();
  if (!out.ok()) throw BuildError(out.error.toStdString());
  return std::move(out.config);
}

QFuture<ConfigOutcome> handleEvaluate(const QString& script, Json config, ScriptLimits limits) {
  return QtConcurrent::run(&scriptPool(), [s = script.toStdString(), c = std::move(config), limits]() mutable {
    ConfigOutcome out;
    try {
      out.config = runOnThisThread(s, std::move(c), limits);
    } catch (const std::exception& e) {
      out.error = QString::fromUtf8(e.what());
    }
    return out;
  });
}

}  // namespace velmora::builder
