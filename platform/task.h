#pragma once
// Coroutine tasks resumed between frames by the scene's Scheduler.
//
// Tasks are lazy: a root task runs when Scheduler::start is called, synchronously up to its first
// wait. A task awaited by another task runs inline and hands control back by symmetric transfer.
// The scheduler a task runs on travels down to every sub-task it awaits, so awaitables find it
// without any global.
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace valcor {

class Scheduler;

namespace detail {

struct PromiseBase {
    Scheduler* scheduler = nullptr;
    std::coroutine_handle<> continuation;  // the awaiting task; empty for a root task
    std::coroutine_handle<> self;          // set for root tasks so the scheduler can free them

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> handle) noexcept {
            PromiseBase& promise = handle.promise();
            if (promise.continuation) return promise.continuation;
            finish_root(promise);
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // Nothing in the game reports by raising; an escaped exception is a bug.
    void unhandled_exception() noexcept { std::terminate(); }

    static void finish_root(PromiseBase& promise) noexcept;
};

template <class T>
struct Promise;

}  // namespace detail

template <class T = void>
class [[nodiscard]] TaskOf {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit TaskOf(Handle handle) : handle_(handle) {}
    TaskOf(TaskOf&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    TaskOf& operator=(TaskOf&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    TaskOf(const TaskOf&) = delete;
    TaskOf& operator=(const TaskOf&) = delete;
    ~TaskOf() { reset(); }

    struct Awaiter {
        Handle child;
        bool await_ready() noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            child.promise().scheduler = parent.promise().scheduler;
            child.promise().continuation = parent;
            return child;
        }
        T await_resume() {
            if constexpr (!std::is_void_v<T>) return std::move(*child.promise().value);
        }
    };
    // Awaiting a task runs it inline on the awaiting task's scheduler.
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

    // Hands the coroutine frame to the scheduler (root tasks only).
    Handle release() noexcept { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

using Task = TaskOf<void>;

namespace detail {

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    TaskOf<T> get_return_object() { return TaskOf<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template <class U>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <>
struct Promise<void> : PromiseBase {
    TaskOf<void> get_return_object() { return TaskOf<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    void return_void() noexcept {}
};

}  // namespace detail

// --- awaitables -------------------------------------------------------------------------------

enum class WaitKind { Seconds, NextFrame, EndOfFrame, Until, Every };

// Awaiters hold nothing that needs destroying: the predicate lives on the heap and passes to the
// scheduler (or is freed) exactly once, when the wait begins.
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()>* predicate = nullptr;

    bool await_ready() noexcept {
        if ((kind != WaitKind::Until && kind != WaitKind::Every) || !(*predicate)()) return false;
        delete std::exchange(predicate, nullptr);
        return true;
    }
    template <class P>
    void await_suspend(std::coroutine_handle<P> handle) {
        suspend(handle.promise().scheduler, handle);
    }
    void await_resume() const noexcept {}

private:
    void suspend(Scheduler* scheduler, std::coroutine_handle<> handle);
};

// Resumes in the first frame at or after now + seconds, and never in the current frame.
inline WaitAwaiter wait(double seconds) { return {WaitKind::Seconds, seconds, nullptr}; }
inline WaitAwaiter next_frame() { return {WaitKind::NextFrame, 0, nullptr}; }
// Resumes after the current frame has been drawn.
inline WaitAwaiter end_of_frame() { return {WaitKind::EndOfFrame, 0, nullptr}; }
// Goes on at once when the condition already holds, else in the first later frame where it does.
// g++ 12 destroys a lambda written inside a co_await expression twice, so the condition may only
// capture what needs no destroying (this, references, raw pointers, numbers); keep owners such as
// a shared_ptr in a local of the task and capture a pointer to it.
template <class Predicate>
WaitAwaiter until(Predicate&& predicate) {
    using Condition = std::decay_t<Predicate>;
    // A named std::function handed on is not a temporary of the co_await expression.
    static_assert(std::is_trivially_destructible_v<Condition> || std::is_lvalue_reference_v<Predicate> ||
                      std::is_same_v<Condition, std::function<bool()>>,
                  "capture only trivially destructible values in an until() condition");
    return {WaitKind::Until, 0, new std::function<bool()>(std::forward<Predicate>(predicate))};
}

// Goes on at once when the condition already holds, else at the first of its looks `seconds` apart
// (on the frame grid, as steps fall) where it does. Only tasks may change what the condition reads,
// so that frames which run no task need not look. The same rule on captures as for until().
template <class Predicate>
WaitAwaiter until_every(double seconds, Predicate&& predicate) {
    WaitAwaiter awaiter = until(std::forward<Predicate>(predicate));
    awaiter.kind = WaitKind::Every;
    awaiter.seconds = seconds;
    return awaiter;
}

}  // namespace valcor
