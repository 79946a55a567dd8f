#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <functional>

namespace platform::x11 {

// Watches whether the window manager keeps a window above others: on each change of the
// window's _NET_WM_STATE that Qt's X11 connection sees, the state is read again (after Qt has
// handled the event, once for a burst of changes) and `changed` gets whether it now lists
// _NET_WM_STATE_ABOVE. Make it only on X11; `window` gives the native window id at the time.
class AboveStateWatch final : public QObject, public QAbstractNativeEventFilter {
 public:
  AboveStateWatch(QObject* parent, std::function<std::uint32_t()> window,
                  std::function<void(bool above)> changed);
  ~AboveStateWatch() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void ReadState();

  std::function<std::uint32_t()> window_;
  std::function<void(bool)> changed_;
  std::uint32_t stateAtom_ = 0;
  std::uint32_t aboveAtom_ = 0;
  bool readPending_ = false;
};

}  // namespace platform::x11
