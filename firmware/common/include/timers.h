/*
 * Time on the board: the six PWM timers reset, a busy-wait loop calibrated
 * against timer 3, delays by timer 3 and by that loop, and a stopwatch and a
 * one-shot timeout on timer 3. No timer interrupt is used; timer 3 has one
 * user at a time (starting one use ends the others).
 */
#ifndef TIMERS_H
#define TIMERS_H

#include "common_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Passes of the busy-wait loop per second and per millisecond, as last calibrated; 0 before. */
extern uint32 loop_s;
extern uint32 loop_ms;

void timers_init(void);              /* resets the six timers and calibrates loop_s and loop_ms */
void timer3_delay_ms(uint16 n);      /* waits n ms on timer 3 */
void timer3_delay_s(uint16 n);       /* waits n s on timer 3 */
void sw_delay_ms(uint16 n);          /* waits n ms with the calibrated loop, no timer touched */
void sw_delay_s(uint16 n);           /* waits n s with the calibrated loop, no timer touched */
void timer3_start(void);             /* starts the stopwatch */
uint16 timer3_stop(void);            /* stops it: the time since timer3_start in 100 us ticks, at most 65535 */
void timer3_start_timeout(uint16 n); /* starts a one-shot timeout of n ticks of 100 us */
uint16 timer3_timeout(void);         /* 1 once the timeout has run out, else 0 */

#ifdef __cplusplus
}
#endif

#endif /* TIMERS_H */
