#ifndef VELK_DEBUG_H
#define VELK_DEBUG_H

#include <cstdarg>
#include <ctime>
#include <string>
#include <vector>

#include <QMutex>

namespace velk {

// The process-wide diagnostic channel. A message is assembled in four calls at its site
// (set, trace, printf, done; packaged as VELK_DEBUG, VELK_WARNING and VELK_ERROR); pending
// messages are printed together, in the order they were started, once every one of them is
// complete, so a message whose arguments themselves report still comes out as whole lines.
// Every finished line goes to standard error.
class Debug {
public:
    enum MessageType { DEBUG = 0, WARNING = 1, ERROR = 2 };

    // One pending message.
    struct Entry {
        std::string header;
        bool headerSet = false;
        std::string message;
        bool messageSet = false;
    };

    // Size of the formatting buffers: a header and a message hold at most 1023 characters,
    // a joined line at most 2047.
    static constexpr std::size_t kPartBufferSize = 1024;
    static constexpr std::size_t kLineBufferSize = 2048;

    // The one instance, created on first use (by one thread, however many report at once) and
    // kept for the rest of the run.
    static Debug* obj();

    // Starts the elapsed-time clock (monotonic); on failure reports at debug level and the
    // lines keep their time-of-day header only.
    void initTimer();
    bool timerOn() const { return timerOn_; }

    // Step 1 of a message: appends an empty entry.
    void set();
    // Step 2: formats the header of the first entry that has none.
    virtual void trace(int level, const char* file, int line, const char* function);
    // Step 3: formats the text (GMP conversions allowed) into the last entry that has none.
    // No printf format attribute: the compiler does not know GMP's %F and %Z conversions.
    void printf(const char* format, ...);
    virtual void vprintf(const char* format, va_list args);
    // Step 4: prints every pending entry when all of them are complete.
    void done();
    // Writes one finished line and a newline to standard error.
    virtual void print(const std::string& line);
    // The level word: "debug:", "warning:", "error:", or "" for any other level.
    virtual const char* typeName(int level) const;

    // Elapsed time from start to now as whole seconds and microseconds (one second is
    // borrowed when now's nanoseconds are smaller than start's).
    static void elapsed(const timespec& start, const timespec& now, long& seconds,
                        long& microseconds);

    virtual ~Debug();

private:
    Debug();
    Debug(const Debug&) = delete;
    Debug& operator=(const Debug&) = delete;

    std::vector<Entry> entries_;
    bool timerOn_ = false;
    timespec start_{};
    QMutex lock_;
};

}  // namespace velk

#define VELK_MESSAGE_(level, ...)                                                   \
    do {                                                                            \
        velk::Debug::obj()->set();                                                  \
        velk::Debug::obj()->trace((level), __FILE__, __LINE__, __func__);           \
        velk::Debug::obj()->printf(__VA_ARGS__);                                    \
        velk::Debug::obj()->done();                                                 \
    } while (0)

#define VELK_DEBUG(...) VELK_MESSAGE_(velk::Debug::DEBUG, __VA_ARGS__)
#define VELK_WARNING(...) VELK_MESSAGE_(velk::Debug::WARNING, __VA_ARGS__)
#define VELK_ERROR(...) VELK_MESSAGE_(velk::Debug::ERROR, __VA_ARGS__)

#endif
