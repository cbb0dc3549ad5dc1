# Time of the append and of the copy floor against chunks per file, from
# scripts/bench.sh's growth.dat. Call with -e "results='DIR'".
set terminal pngcairo size 800,500 font ",10"
set output results."/growth.png"
set title "splicewell append against the copy floor (three references per chunk, 64-byte data)"
set xlabel "chunks per file"
set ylabel "seconds (median)"
set key top left
set grid
set logscale xy
set autoscale xfix
set format x "%.0s%c"
plot results."/growth.dat" using 1:2 with linespoints lw 2 pt 7 title "splicewell append", \
     results."/growth.dat" using 1:3 with linespoints lw 2 pt 5 title "cat + sync + cp + sync (floor)"
