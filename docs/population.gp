# The cost of a being-cycle against the population, from docs/population.dat:
#   gnuplot docs/population.gp     (run from the top of the source tree)
set terminal pngcairo noenhanced size 900,560 font ",11"
set output "docs/images/population.png"
set title "Cost per being-cycle against the population"
set xlabel "beings"
set ylabel "microseconds per being-cycle"
set logscale xy
set xrange [30:6000]
set yrange [0.2:40]
set xtics (37, 150, 500, 1500, 5000)
set grid xtics ytics mytics
set key outside below maxcols 3
plot "docs/population.dat" using 1:2 with linespoints title "sim_cycle, 1 thread", \
     "" using 1:8 with linespoints title "sim_cycle, 4 threads", \
     "" using 1:3 with linespoints title "sim_cycle, 8 threads", \
     "" using 1:5 with linespoints title "brain pass, 1 thread", \
     "" using 1:9 with linespoints title "brain pass, 4 threads", \
     "" using 1:6 with linespoints title "brain pass, 8 threads", \
     "" using 1:4 with linespoints title "behaviour pass, in order", \
     "" using 1:7 with linespoints title "behaviour pass, automatic, 8 threads"
