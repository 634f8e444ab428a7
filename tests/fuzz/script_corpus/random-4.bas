Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = &h8F
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(1) As Integer
Dim gsa(3) As Sprite
Const Limit = 44
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  gsp.Close
  Surface1.Scroll 1, 0
  Dim g0 As Graphics = Make(3).Graphics
  g0.ForeColor = Floor(Rnd())
  g0.FillRect Surface1.ScrollX, 0, 2, 2
  g0.Pixel(1, 1) = g0.Pixel(Surface1.ScrollX, 0)
  While Not gsp Is Nothing
    ga((((gi \ 6) \ (8 \ 89860)) * (4 + RGB(gi And 255, 0, 0)))) = Surface1.ScrollX
    If Not Surface1.KeyTest(Key.Left) Then
      If ga(Len(gs)) < Len(gs & gs) Then
        ga(Floor(Sin(Twice(gi)))) = 70578
      ElseIf Surface1.KeyTest(Key.Left) Then
      Else
        ga(Floor(gd)) = (Abs(RGB(&h6F And 255, 0, 0)) + (gi Mod Len(gs)))
      End If
    ElseIf ga((-89 \ -55)) < (Abs(&h3F) * gi) Then
    Else
      Do
        gi = ((Len("t3") * Surface1.ScrollX) Mod Abs((Len(gs) * (gi + -0))))
      Loop While True
    End If
    Exit While
  Wend
  gsp = Surface1.NewSprite(gp, Twice(Floor(gd)), (Twice(86327) + (gi Mod gi)))
End Sub
Sub Surface1_NextFrame()
  For i1 = Abs(Twice(gi)) To ((576 * gi) Mod Abs(gi)) Step -1
    Print Mid(Str(2), 1 + Abs(gi Mod 4))
    gb = (Not (True And gsp Is Nothing) And False)
    If False Then Exit For
  Next
  Do
    If Surface1.KeyTest(Key.Left) Then
      gs = gs & gs & Mid(gs & gs, 1 + Abs(Len(gs) Mod 4))
      While False
        gd = gd
        gsa(-4) = gsp
        Exit While
      Wend
    ElseIf Surface1.KeyTest(Key.Left) Then
      gs = gs & gs & gs & Mid(gs, 1 + Abs(6 Mod 4))
    Else
      gsp = Surface1.NewSprite(gp, (7 Mod 63300), Limit)
    End If
    gsp = Surface1.NewSprite(gp, (9 \ Abs(-62)), Len(gs & gs))
  Loop While gsp Is Nothing
  gi = RGB(Twice((Twice(-62) Mod (gi Mod 8))) And 255, 0, 0)
  gi = RGB((RGB(ga(&h3F) And 255, 0, 0) \ -29) And 255, 0, 0)
  If (Surface1.ScrollX < gi And (-40 + 1) < Len(gs)) Then
    gb = gsp Is Nothing
    Print Mid("t6", 1 + Abs((58119 Mod Surface1.ScrollX) Mod 4))
  ElseIf Not Not Surface1.KeyTest(Key.Left) Then
  Else
    For i2 = Len(Str(89120)) To ((&h9F \ gi) + Len(gs))
      Do
        gs = Str(Abs(ga(Abs(gi))))
      Loop Until Limit < Limit
      Touch gsa(2)
    Next
  End If
  For i1 = (ga(gi) * (53893 * 0)) To Twice(&h7F)
    If gsp Is Nothing Then gi = gi + 1 Else gs = ""
    For i2 = (Abs(gi) Mod &h2F) To (Twice(gi) Mod (94999 \ &hDF))
      gi = RGB(Twice(RGB((5 Mod -66) And 255, 0, 0)) And 255, 0, 0)
    Next
  Next
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
