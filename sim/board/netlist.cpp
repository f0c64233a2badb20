#include "sim/board/netlist.h"

#include "sim/board/parts.h"
#include "sim/core/bus.h"
#include "sim/machine/cpu_bus.h"

namespace sim {

namespace {
// Pin functions, as Gpio::function numbers them.
constexpr int kOutput = 1;
constexpr int kBusFunction = 2;      // PB6 nGCS1, PB8 nGCS3
constexpr int kLcdFunction = 2;      // PD0..PD7: VD0..VD3, VCLK, VLINE, VM, VFRAME
constexpr int kIisFunction = 3;      // PC0..PC3: IISLRCK, IISDO, IISDI, IISCLK
constexpr int kCodeclkFunction = 2;  // PE8

// A contact to ground on a port pin: while closed it pulls the pin low.
void contact(Gpio& gpio, Wire& closed, Port port, int pin) {
  closed.on_change([&gpio, port, pin](bool is_closed) {
    if (is_closed)
      gpio.drive(port, pin, false);
    else
      gpio.release(port, pin);
  });
}

void request(Pulse& edge, Interrupts& interrupts, int source) {
  edge.on_pulse([&interrupts, source] { interrupts.pulse(source); });
}
}  // namespace

void connect_s3cev40(const S3cev40Parts& p) {
  // The clock generator's gates (CLKCON) into the blocks they clock.
  if (ClockPower* const gates = p.clock_power) {
    if (p.uart0) p.uart0->clock_gate().connect(gates->gate_line(clk::Uart0));
    if (p.pwm_timers) p.pwm_timers->clock_gate().connect(gates->gate_line(clk::Pwm));
    if (p.lcd_controller) p.lcd_controller->clock_gate().connect(gates->gate_line(clk::Lcd));
    if (p.iis) p.iis->clock_gate().connect(gates->gate_line(clk::Iis));
    if (p.bdma) p.bdma->clock_gate().connect(gates->gate_line(clk::Bdma));
    if (p.cpu) gates->idle_request().on_pulse([cpu = p.cpu] { cpu->request_stop(); });  // IDLE stops the core
  }

  // Interrupt requests into the controller, and its IRQ and FIQ lines into the processor.
  if (Interrupts* const ints = p.interrupts) {
    if (p.gpio) {  // EINT0..3 onto their own sources, EINT4..7 onto the shared one
      constexpr int kSource[Gpio::kEintLines] = {irq::EINT0, irq::EINT1, irq::EINT2, irq::EINT3, irq::EINT4567};
      for (int n = 0; n < Gpio::kEintLines; ++n) {
        const int source = kSource[n];
        request(p.gpio->eint_edge(n), *ints, source);
        p.gpio->eint_level(n).on_change([ints, source](bool high) { ints->set_level(source, high); });
      }
    }
    if (p.watchdog) request(p.watchdog->interrupt(), *ints, irq::WDT);
    if (p.pwm_timers) {
      constexpr int kTimer[PwmTimers::kTimers] = {irq::TIMER0, irq::TIMER1, irq::TIMER2,
                                                  irq::TIMER3, irq::TIMER4, irq::TIMER5};
      for (int n = 0; n < PwmTimers::kTimers; ++n) request(p.pwm_timers->interrupt(n), *ints, kTimer[n]);
    }
    if (p.bdma) request(p.bdma->interrupt(), *ints, irq::BDMA0);
    if (Cpu* const cpu = p.cpu) {
      ints->lines().on_value([cpu](const InterruptLines& l) { cpu->set_interrupt_lines(l.irq, l.fiq); });
      cpu->set_irq_vector([ints] { return ints->irq_vector(); });
    }
  }

  // The board's devices on the I/O ports.
  if (Gpio* const gpio = p.gpio) {
    if (p.seven_segment) p.seven_segment->chip_select().connect(gpio->pin_function(Port::B, 6, kBusFunction));
    if (p.keypad) {
      p.keypad->chip_select().connect(gpio->pin_function(Port::B, 8, kBusFunction));
      contact(*gpio, p.keypad->key_down(), Port::G, 1);  // EINT1
    }
    if (p.push_buttons) {
      contact(*gpio, p.push_buttons->pressed(Button::Left), Port::G, 6);   // EINT6
      contact(*gpio, p.push_buttons->pressed(Button::Right), Port::G, 7);  // EINT7
    }
    if (Leds* const leds = p.leds) {
      leds->left_pin().output.connect(gpio->pin_function(Port::B, 9, kOutput));
      leds->left_pin().level.connect(gpio->pin_level(Port::B, 9));
      leds->right_pin().output.connect(gpio->pin_function(Port::B, 10, kOutput));
      leds->right_pin().level.connect(gpio->pin_level(Port::B, 10));
    }
    if (p.lcd_panel)
      for (int pin = 0; pin < LcdPanel::kPins; ++pin)
        p.lcd_panel->pin(pin).connect(gpio->pin_function(Port::D, pin, kLcdFunction));
    if (p.codec) {
      Codec::Pins& pins = p.codec->pins();
      pins.l3_mode.connect(gpio->pin_level(Port::B, 4));
      pins.l3_clock.connect(gpio->pin_level(Port::B, 5));
      pins.l3_data.connect(gpio->pin_level(Port::A, 9));
      for (int pin = 0; pin < 4; ++pin)
        pins.iis[static_cast<std::size_t>(pin)].connect(gpio->pin_function(Port::C, pin, kIisFunction));
      pins.system_clock.connect(gpio->pin_function(Port::E, 8, kCodeclkFunction));  // CODECLK
    }
  }

  // The LCD controller's frames and signals to the panel.
  if (p.lcd_controller && p.lcd_panel) {
    LcdPanel* const panel = p.lcd_panel;
    p.lcd_controller->frames().on_value([panel](const LcdFrame& f) { panel->frame(f); });
    p.lcd_controller->signals().on_change([panel](bool running) { panel->signals_changed(running); });
  }

  // IIS <-> BDMA0 by the DMA requests and the peripheral bus.
  if (p.iis && p.bdma) {
    p.bdma->iis_tx_request().connect(p.iis->tx_request());
    p.bdma->iis_rx_request().connect(p.iis->rx_request());
  }
  if (p.bdma && p.bus) {
    Bus* const bus = p.bus;
    p.bdma->set_peripheral_port(
        {[bus](std::uint32_t a, unsigned width) { return bus->dma_read(a, width, "BDMA0"); },
         [bus](std::uint32_t a, std::uint32_t v, unsigned width) { bus->dma_write(a, v, width, "BDMA0"); }});
  }

  // IIS <-> codec by the serial lines, a frame each way.
  if (p.iis && p.codec) {
    Codec* const codec = p.codec;
    p.iis->set_input([codec](const IisFormat& f) { return codec->adc_frame(f); });
    p.iis->frames().on_value([codec](const IisFrame& f) { codec->dac_frame(f); });
  }

  // The audio monitor hears each transmit slot, and asks whether the processor is in an
  // interrupt handler when the FIFO runs dry.
  if (AudioMonitor* const monitor = p.audio_monitor) {
    if (p.iis) p.iis->slots().on_value([monitor](const IisSlot& s) { monitor->slot(s); });
    if (Cpu* const cpu = p.cpu)
      monitor->set_program_held([cpu] {
        const Mode m = cpu->mode();
        return m == Mode::Irq || m == Mode::Fiq;
      });
  }
}

}  // namespace sim
