/* Fixed-width integers and truth values shared by every module of the firmware. */
#ifndef COMMON_TYPES_H
#define COMMON_TYPES_H

typedef unsigned char uint8;
typedef unsigned short uint16;
typedef unsigned int uint32;
typedef unsigned long long uint64;

typedef signed char int8;
typedef signed short int16;
typedef signed int int32;

/* An 8-bit truth value: TRUE or FALSE. */
typedef uint8 boolean;

#define TRUE  1
#define FALSE 0

#define ON  1
#define OFF 0

#ifndef NULL
#ifdef __cplusplus
#define NULL nullptr
#else
#define NULL ((void *)0)
#endif
#endif

#endif /* COMMON_TYPES_H */
